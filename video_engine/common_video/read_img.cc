/*
 * Turns a JPEG file into two I420 pictures that fill a target size. A file is admitted by its
 * first bytes and decoded once, at a reduced DCT size chosen with both orientations in mind; those
 * interleaved pixels are then scaled and cropped once per orientation. Colour scaling goes through
 * separate planes from ResizeToPlanarWithRoi, which are packed again so that libyuv can convert
 * them, while a picture already of the right size is converted directly. Grey pictures become luma
 * with neutral chroma.
 */
#include "video_engine/common_video/read_img.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <libyuv/convert.h>
#include <libyuv/planar_functions.h>

#include "platform/draw/jpeg_decoder.h"
#include "platform/draw/raster_image.h"
#include "support/securec/securec.h"
#include "video_engine/common_video/plane_copy.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

struct ReadImgDecoded {
  uint8_t* pixels = nullptr;  // new[]; the caller frees it
  ImgSize size;
  int32_t components = 0;
};

// libjpeg's texts go to the engine's trace.
void ReadImgJpegMessage(void*, bool fatal, const char* text) {
  if (fatal) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "jpeg decode error: %s", text);
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceDebug, -1, "jpeg: %s", text);
  }
}

// Decodes the open JPEG file at its DCT scale for `target`, under the
// bounds on the decoded picture and on libjpeg's working memory. On success
// the caller owns out->pixels. The file stays open (the caller closes it).
int32_t LoadJpg(FILE* file, ImgSize target, ReadImgDecoded* out) {
  namespace draw = platform::draw;
  draw::JpegDecoder decoder;
  draw::JpegDecodeOptions options;
  options.memory_ceiling = kReadImgMaxDecoderMemory;
  options.messages = ReadImgJpegMessage;
  draw::JpegInfo info;
  if (decoder.ReadHeader(file, options, &info) != draw::kRasterOk) return kReadImgCorrupt;
  if (info.width == 0 || info.height == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "img width %d height %d",
               static_cast<int>(info.width), static_cast<int>(info.height));
    return kReadImgEmptyPicture;
  }
  const int32_t denom = ChooseJpegScaleDenom(info.width, info.height, target);
  draw::JpegOutput output;
  // Gives the size of the decoded picture for this denominator before memory is taken, so the
  // bound below is tested on what the header claims and not after an allocation.
  if (decoder.Measure(draw::JpegPixels::kComponents, denom, &output) != draw::kRasterOk) {
    return kReadImgCorrupt;
  }
  if (output.bytes == 0 || output.bytes > kReadImgMaxDecodedBytes) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "imgDecoded alloc failed!");
    return kReadImgNoMemory;
  }
  uint8_t* pixels = new (std::nothrow) uint8_t[output.bytes];
  if (pixels == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "imgDecoded alloc failed!");
    return kReadImgNoMemory;
  }
  std::memset(pixels, 0, output.bytes);
  // From here a failure must free the pixels; `out` is filled in after both calls succeed, so a
  // caller that sees an error has nothing to release.
  if (decoder.Start(draw::JpegPixels::kComponents, denom, &output) != draw::kRasterOk ||
      decoder.Read(pixels, output.bytes) != draw::kRasterOk) {
    delete[] pixels;
    return kReadImgCorrupt;
  }
  out->pixels = pixels;
  out->size = {output.width, output.height};
  out->components = output.bytes_per_pixel;
  return kReadImgOk;
}

// The planar R, G, B block of ScaleImageToI420's scaled path into I420.
int32_t ReadImgPlanarRgbToI420(const uint8_t* planes, ImgSize size, uint8_t* dst) {
  const size_t plane = static_cast<size_t>(size.width) * size.height;
  // libyuv converts packed pixels, so the three planes are interleaved first; its RAW format is R,
  // G, B in memory order, as MergeRGBPlane writes them.
  uint8_t* packed = new (std::nothrow) uint8_t[plane * 3];
  if (packed == nullptr) return kReadImgNoMemory;
  libyuv::MergeRGBPlane(planes, size.width, planes + plane, size.width, planes + 2 * plane,
                        size.width, packed, size.width * 3, size.width, size.height);
  uint8_t* u = dst + plane;
  uint8_t* v = u + static_cast<size_t>(size.width / 2) * (size.height / 2);
  libyuv::RAWToI420(packed, size.width * 3, dst, size.width, u, size.width / 2, v, size.width / 2,
                    size.width, size.height);
  delete[] packed;
  return kReadImgOk;
}

// U and V lie directly behind Y, so one fill covers both: for 4 x 2 it writes 4 bytes from offset
// 8. The value 128 means no colour difference.
void ReadImgGreyChroma(uint8_t* dst, ImgSize size) {
  const size_t plane = static_cast<size_t>(size.width) * size.height;
  std::memset(dst + plane, 128, 2 * static_cast<size_t>(size.width / 2) * (size.height / 2));
}

// Same size: a conversion or a copy, no scaling.
int32_t ReadImgConvertSameSize(const uint8_t* pixels, ImgSize size, int32_t bpp, uint8_t* dst) {
  const size_t plane = static_cast<size_t>(size.width) * size.height;
  uint8_t* u = dst + plane;
  uint8_t* v = u + static_cast<size_t>(size.width / 2) * (size.height / 2);
  switch (bpp) {
    case 1:
      if (memcpy_s(dst, plane, pixels, plane) != EOK) return kReadImgNoMemory;
      ReadImgGreyChroma(dst, size);
      return kReadImgOk;
    case 3:
      libyuv::RAWToI420(pixels, size.width * 3, dst, size.width, u, size.width / 2, v,
                        size.width / 2, size.width, size.height);
      return kReadImgOk;
    // libyuv names this format from the high byte down, so its ABGR is R, G, B, A in memory.
    case 4:
      // Four components are converted like the scaled path reads them
      // (the first three as R, G, B), so the output never keeps an older
      // picture.
      libyuv::ABGRToI420(pixels, size.width * 4, dst, size.width, u, size.width / 2, v,
                         size.width / 2, size.width, size.height);
      return kReadImgOk;
    default:
      return kReadImgBadComponents;
  }
}

// Writes one output of ReadImgFromFile: the picture for `size`, into the
// portrait or landscape buffer by its shape.
int32_t ReadImgOneOrientation(const ReadImgDecoded& img, ImgSize size, bool square_first,
                            uint8_t* portrait, uint8_t* landscape) {
  uint8_t* dst = size.width < size.height ? portrait : landscape;
  // A square has no orientation, so the flag decides. ReadImgFromFile passes true and then false,
  // which fills both buffers; without the flag both squares would land in the landscape one.
  if (size.width == size.height) dst = square_first ? landscape : portrait;
  return ScaleImageToI420(img.pixels, img.size, img.components, dst, size);
}

}  // namespace

// `length` counts the valid bytes, and each test checks it before it looks at them, so an empty or
// very short file ends as kImgTypeOther.
int32_t ClassifyImgSignature(const uint8_t* head, size_t length) {
  static const uint8_t kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (head == nullptr) return kImgTypeOther;
  if (length >= 8 && std::memcmp(head, kPng, 8) == 0) return kImgTypePng;
  if (length >= 2 && head[0] == 0xFF && head[1] == 0xD8) return kImgTypeJpeg;
  if (length >= 6 && head[0] == 0x47 && head[1] == 0x49 && head[2] == 0x46 && head[3] == 0x38 &&
      (head[4] == 0x37 || head[4] == 0x39) && head[5] == 0x61) {
    return kImgTypeGif;
  }
  if (length >= 2 && head[0] == 0x42 && head[1] == 0x4D) return kImgTypeBmp;
  return kImgTypeOther;
}

int32_t ChooseJpegScaleDenom(int32_t width, int32_t height, ImgSize target) {
  if (width <= 0 || height <= 0 || target.width <= 0 || target.height <= 0) return 1;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float tw = static_cast<float>(target.width);
  const float th = static_cast<float>(target.height);
  // Each line keeps the larger reduction of the two axes, here for the target as given and below
  // for it turned, since one decode serves both. For 4000 x 3000 and 1280 x 720 these are 4.17 and
  // 5.56; their mean of 4.86 selects 4, a decode of 1000 x 750.
  const float same = w / tw > h / th ? w / tw : h / th;
  const float turned = w / th > h / tw ? w / th : h / tw;
  const float r = (same + turned) / 2.0f;
  // The cuts lie halfway between neighbouring denominators, at 1.5, 3 and 6. A value exactly on a
  // cut takes 2, 4 and 4 respectively.
  if (r < 1.5f) return 1;
  if (r > 6.0f) return 8;  // nearer to 8 than to 4
  if (r < 3.0f) return 2;  // nearer to 2 than to 4
  return 4;
}

int32_t ScaleImageToI420(const uint8_t* pixels, ImgSize src_size, int32_t bytes_per_pixel,
                         uint8_t* dst, ImgSize dst_size) {
  if (pixels == nullptr || dst == nullptr || src_size.width <= 0 || src_size.height <= 0 ||
      dst_size.width <= 0 || dst_size.height <= 0) {
    return kReadImgNoMemory;
  }
  if (bytes_per_pixel != 1 && bytes_per_pixel != 3 && bytes_per_pixel != 4) {
    return kReadImgBadComponents;
  }
  if (src_size.width == dst_size.width && src_size.height == dst_size.height) {
    return ReadImgConvertSameSize(pixels, src_size, bytes_per_pixel, dst);
  }
  const float sx = static_cast<float>(dst_size.width) / static_cast<float>(src_size.width);
  const float sy = static_cast<float>(dst_size.height) / static_cast<float>(src_size.height);
  PlanarRegion region;
  region.width = dst_size.width;
  region.height = dst_size.height;
  // The axis with the larger factor sets the scale, so the picture covers the target and the other
  // axis is cropped. For 800 x 600 into 400 x 200 the factors are 0.5 and 0.33, the scaled height
  // is 300, y0 = (300 - 200) / 2 = 50, and the scale passed on is 2 source pixels per output
  // pixel. Halving, truncating and doubling keeps the scaled length even.
  if (sx > sy) {
    region.y0 = (static_cast<int32_t>(sx * src_size.height * 0.5f) * 2 - dst_size.height) / 2;
  } else {
    region.x0 = (static_cast<int32_t>(sy * src_size.width * 0.5f) * 2 - dst_size.width) / 2;
  }
  const float scale = 1.0f / (sx > sy ? sx : sy);
  const PlanarSize source{src_size.width, src_size.height};
  if (bytes_per_pixel == 1) {
    if (ResizeToPlanarWithRoi(pixels, source, dst, region, 1, scale) != kPlaneCopyOk) {
      return kReadImgNoMemory;
    }
    ReadImgGreyChroma(dst, dst_size);
    return kReadImgOk;
  }
  // Four components need room for four planes, because the resampler writes as many as there are
  // channels; the fourth is then left unread.
  const size_t block = static_cast<size_t>(bytes_per_pixel) * dst_size.width * dst_size.height;
  uint8_t* planes = new (std::nothrow) uint8_t[block];
  if (planes == nullptr) return kReadImgNoMemory;
  std::memset(planes, 0, block);
  int32_t result = kReadImgNoMemory;
  if (ResizeToPlanarWithRoi(pixels, source, planes, region, bytes_per_pixel, scale) ==
      kPlaneCopyOk) {
    result = ReadImgPlanarRgbToI420(planes, dst_size, dst);
  }
  delete[] planes;
  return result;
}

int32_t ReadImgFromFile(ImgSize target, const char* path, uint8_t* portrait, uint8_t* landscape) {
  if (path == nullptr || portrait == nullptr || landscape == nullptr || target.width <= 0 ||
      target.height <= 0) {
    return kReadImgOpenFailed;
  }
  FILE* file = FopenRealPath(path, "rb");
  if (file == nullptr) return kReadImgOpenFailed;
  uint8_t head[8] = {};
  const size_t got = std::fread(head, 1, sizeof(head), file);
  const int32_t kind = ClassifyImgSignature(head, got);
  if (kind != kImgTypeJpeg) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1,
               "Image format(%d) is not supported! type enum(PNG:1 JPG:2 GIF:3 BMP:4)", kind);
    std::fclose(file);
    return kReadImgNotJpeg;
  }
  // The signature test has consumed up to 8 bytes, and the decoder must see the stream from its
  // start.
  std::rewind(file);
  ReadImgDecoded img;
  const int32_t loaded = LoadJpg(file, target, &img);
  std::fclose(file);
  if (loaded != kReadImgOk) return loaded;
  // First the target turned (width h, height w), then as given; a square
  // target's first picture is the landscape one.
  int32_t result = ReadImgOneOrientation(img, {target.height, target.width}, true, portrait,
                                       landscape);
  // For 1280 x 720 the first call made 720 x 1280 in the portrait buffer and this one makes 1280 x
  // 720 in the landscape buffer; a portrait target fills them in the opposite order.
  if (result == kReadImgOk) {
    result = ReadImgOneOrientation(img, target, false, portrait, landscape);
  }
  delete[] img.pixels;
  return result;
}

}  // namespace oxe_engine
