#include "video_engine/common_video/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "platform/draw/jpeg_decoder.h"
#include "platform/draw/jpeg_error_jump.h"
#include "support/securec/securec.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

constexpr char kSnapshotFileName[] = "Snapshot.jpg";
constexpr int kLumaRowsPerPass = 16;   // one iMCU row of 4:2:0 input
constexpr int kChromaRowsPerPass = 8;
constexpr uint32_t kJpegBlockAlign = 16;
// Largest side the decoder accepts: a picture is held whole in memory, and
// the bytes come from outside.
constexpr uint32_t kJpegMaxSide = 8192;

uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }


// ---- encoder --------------------------------------------------------------

// Where the encoder reads each plane and, for sides that are not whole
// blocks, the padded rows it copies them into.
struct EncodeInput {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  uint32_t width;
  uint32_t height;
  uint8_t* padded;  // null when rows are read in place
  uint32_t paddedLuma;  // padded row lengths
  uint32_t paddedChroma;
};

struct EncodeOutput {
  unsigned char* data;
  unsigned long size;
};

// Row `row` of a plane of `width` samples, copied into `out` and repeated
// out to `padded` samples with its last sample.
const uint8_t* PadRow(const uint8_t* plane, uint32_t width, uint32_t row, uint8_t* out,
                      uint32_t padded) {
  const uint8_t* source = plane + static_cast<size_t>(row) * width;
  std::memcpy(out, source, width);
  std::memset(out + width, source[width - 1], padded - width);
  return out;
}

void WritePlanes(jpeg_compress_struct* cinfo, const EncodeInput& in) {
  JSAMPROW yRows[kLumaRowsPerPass];
  JSAMPROW uRows[kChromaRowsPerPass];
  JSAMPROW vRows[kChromaRowsPerPass];
  JSAMPARRAY planes[3] = {yRows, uRows, vRows};
  const uint32_t chromaWidth = in.width / 2;
  const uint32_t chromaHeight = in.height / 2;
  for (uint32_t top = 0; top < in.height; top += kLumaRowsPerPass) {
    for (int r = 0; r < kLumaRowsPerPass; ++r) {
      uint32_t row = top + r;
      if (row >= in.height) row = in.height - 1;  // rows below repeat the last one
      yRows[r] = const_cast<JSAMPROW>(
          in.padded == nullptr
              ? in.y + static_cast<size_t>(row) * in.width
              : PadRow(in.y, in.width, row, in.padded + r * in.paddedLuma, in.paddedLuma));
    }
    uint8_t* chroma = in.padded != nullptr ? in.padded + kLumaRowsPerPass * in.paddedLuma : nullptr;
    for (int r = 0; r < kChromaRowsPerPass; ++r) {
      uint32_t row = top / 2 + r;
      if (row >= chromaHeight) row = chromaHeight - 1;
      uRows[r] = const_cast<JSAMPROW>(
          in.padded == nullptr ? in.u + static_cast<size_t>(row) * chromaWidth
                               : PadRow(in.u, chromaWidth, row, chroma + r * in.paddedChroma,
                                        in.paddedChroma));
      vRows[r] = const_cast<JSAMPROW>(
          in.padded == nullptr
              ? in.v + static_cast<size_t>(row) * chromaWidth
              : PadRow(in.v, chromaWidth, row,
                       chroma + (kChromaRowsPerPass + r) * in.paddedChroma, in.paddedChroma));
    }
    jpeg_write_raw_data(cinfo, planes, kLumaRowsPerPass);
  }
}

// Runs libjpeg over the planes; the stream lands in `out` (malloc'ed by
// libjpeg, the caller frees it).
int32_t CompressPlanes(jpeg_compress_struct* cinfo, const EncodeInput& in, EncodeOutput* out) {
  platform::draw::JpegErrorJump error;
  platform::draw::InstallJpegErrorJump(&error, reinterpret_cast<j_common_ptr>(cinfo), nullptr,
                                       nullptr);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(cinfo);
    return kJpegError;
  }
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &out->data, &out->size);
  cinfo->image_width = in.width;
  cinfo->image_height = in.height;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_YCbCr;
  jpeg_set_defaults(cinfo);
  cinfo->comp_info[0].h_samp_factor = 2;
  cinfo->comp_info[0].v_samp_factor = 2;
  cinfo->comp_info[1].h_samp_factor = 1;
  cinfo->comp_info[1].v_samp_factor = 1;
  cinfo->comp_info[2].h_samp_factor = 1;
  cinfo->comp_info[2].v_samp_factor = 1;
  cinfo->raw_data_in = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  WritePlanes(cinfo, in);
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return kJpegOk;
}

// Makes `decoded` hold at least `bytes`: 0, or -1 with the buffer pointer
// cleared when a new block cannot be had.
int32_t EnsureOutput(ImageBuffer& decoded, uint64_t bytes) {
  if (decoded.buffer != nullptr && decoded.size >= bytes) return kJpegOk;
  CodecAlignedFree(decoded.buffer);
  decoded.buffer = static_cast<uint8_t*>(CodecAlignedMalloc(static_cast<uint32_t>(bytes)));
  decoded.size = decoded.buffer != nullptr ? static_cast<uint32_t>(bytes) : 0;
  return decoded.buffer != nullptr ? kJpegOk : kJpegError;
}

}  // namespace

JpegEncoder::JpegEncoder() {
  std::snprintf(fileName_, sizeof(fileName_), "%s", kSnapshotFileName);
  cinfo_ = new (std::nothrow) jpeg_compress_struct;
  if (cinfo_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[ERR] jpeg_compress_struct new failed!");
  }
}

JpegEncoder::~JpegEncoder() {
  delete cinfo_;
  delete[] padded_;
}

int32_t JpegEncoder::EncodeYuv(ImageBuffer& image) {
  if (cinfo_ == nullptr || image.buffer == nullptr || image.size == 0 || image.width == 0 ||
      image.height == 0) {
    return kJpegError;
  }
  const uint64_t area = static_cast<uint64_t>(image.width) * image.height;
  const uint64_t picture = area * 3 / 2;
  // The V plane starts at 5/4 of the luma area; the whole picture must be
  // there, and a chroma plane needs at least one sample.
  const uint64_t planesEnd = area * 5 / 4 + static_cast<uint64_t>(image.width / 2) * (image.height / 2);
  if (image.width < 2 || image.height < 2 || image.size < planesEnd) return kJpegError;
  EncodeInput in;
  in.width = image.width;
  in.height = image.height;
  in.y = image.buffer;
  in.u = image.buffer + static_cast<size_t>(image.width) * image.height;
  in.v = image.buffer + static_cast<size_t>(image.width) * image.height * 5 / 4;
  in.padded = nullptr;
  in.paddedLuma = RoundUp(image.width, kJpegBlockAlign);
  in.paddedChroma = in.paddedLuma / 2;
  if (image.width % kJpegBlockAlign != 0) {
    // libjpeg reads raw rows in whole blocks: rows of other widths go
    // through padded copies so nothing is read beyond the picture.
    const uint32_t needed = kLumaRowsPerPass * in.paddedLuma + 2 * kChromaRowsPerPass * in.paddedChroma;
    if (paddedSize_ < needed) {
      delete[] padded_;
      padded_ = new (std::nothrow) uint8_t[needed];
      paddedSize_ = padded_ != nullptr ? needed : 0;
      if (padded_ == nullptr) return kJpegError;
    }
    in.padded = padded_;
  }
  EncodeOutput out{nullptr, 0};
  int32_t result = CompressPlanes(cinfo_, in, &out);
  if (result == kJpegOk && out.size > picture) {
    result = kJpegError;  // the stream would not fit where the picture was
  } else if (result == kJpegOk) {
    if (memcpy_s(image.buffer, image.size, out.data, out.size) != EOK) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[ERR] memcpy_s failed!");
      result = kJpegError;
    } else {
      image.size = static_cast<uint32_t>(out.size);
    }
  }
  std::free(out.data);
  return result;
}

JpegDecoder::JpegDecoder() {
  decoder_ = new (std::nothrow) platform::draw::JpegDecoder();
  if (decoder_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[ERR] jpeg decoder new failed!");
  }
}

JpegDecoder::~JpegDecoder() { delete decoder_; }

int32_t JpegDecoder::Decode(const EncodedImage& encoded, ImageBuffer& decoded) {
  namespace draw = platform::draw;
  if (decoder_ == nullptr || encoded._buffer == nullptr || encoded._length == 0) return kJpegError;
  // The source never refills: a stream that ends early fails.
  draw::JpegDecodeOptions options;
  options.short_data = draw::JpegShortData::kFail;
  draw::JpegInfo info;
  if (decoder_->ReadHeader(encoded._buffer, encoded._length, options, &info) != draw::kRasterOk) {
    return kJpegError;
  }
  // Progressive pictures and huge sides are left unconverted: a picture is
  // held whole in memory, and the bytes come from outside.
  if (info.progressive || info.width > static_cast<int32_t>(kJpegMaxSide) ||
      info.height > static_cast<int32_t>(kJpegMaxSide)) {
    decoder_->Reset();
    return kJpegUnsupported;
  }
  draw::JpegOutput output;
  const int32_t started = decoder_->Start(draw::JpegPixels::kI420, 1, &output);
  if (started == draw::kRasterUnsupported) {
    decoder_->Reset();
    return kJpegUnsupported;
  }
  if (started != draw::kRasterOk) return kJpegError;
  if (output.in_place_bytes > kCodecAlignedMaxSize || EnsureOutput(decoded, output.bytes) != kJpegOk) {
    decoder_->Reset();
    return kJpegError;
  }
  if (decoder_->Read(decoded.buffer, decoded.size) != draw::kRasterOk) return kJpegError;
  decoded.width = static_cast<uint32_t>(output.width);
  decoded.height = static_cast<uint32_t>(output.height);
  decoded.timeStamp = encoded._timeStamp;
  decoded.length = static_cast<uint32_t>(output.bytes);
  return kJpegOk;
}

}  // namespace oxe_engine
