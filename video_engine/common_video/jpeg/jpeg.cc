#include "video_engine/common_video/jpeg/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "support/securec/securec.h"
#include "video_engine/common_video/jpeg/jpeg_error_jump.h"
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


// A source over bytes in memory that never refills.
struct MemorySource {
  jpeg_source_mgr manager;
  const JOCTET* data;
  size_t length;
};

void InitSource(j_decompress_ptr dinfo) {
  auto* source = reinterpret_cast<MemorySource*>(dinfo->src);
  source->manager.next_input_byte = source->data;
  source->manager.bytes_in_buffer = source->length;
}

boolean FillInputBuffer(j_decompress_ptr) { return FALSE; }

void SkipInputData(j_decompress_ptr dinfo, long count) {
  jpeg_source_mgr* source = dinfo->src;
  if (count <= 0) return;
  if (static_cast<size_t>(count) > source->bytes_in_buffer) {
    source->next_input_byte += source->bytes_in_buffer;
    source->bytes_in_buffer = 0;
    return;
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void JpegSetMemorySource(j_decompress_ptr dinfo, const uint8_t* data, size_t length) {
  auto* source = static_cast<MemorySource*>((*dinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(dinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
  source->manager.init_source = InitSource;
  source->manager.fill_input_buffer = FillInputBuffer;
  source->manager.skip_input_data = SkipInputData;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = TermSource;
  source->manager.next_input_byte = nullptr;
  source->manager.bytes_in_buffer = 0;
  source->data = data;
  source->length = length;
  dinfo->src = &source->manager;
}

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
  JpegErrorJump error;
  InstallJpegErrorJump(&error, reinterpret_cast<j_common_ptr>(cinfo), false);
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

// ---- decoder --------------------------------------------------------------

// The layout raw rows are read into: planes with block-aligned strides and
// the height rounded up to whole 16-row bands.
struct RawLayout {
  uint32_t width;   // even
  uint32_t height;  // even
  uint32_t lumaStride;
  uint32_t chromaStride;
  uint32_t lumaRows;
  uint32_t chromaRows;
  int maxH;
  int maxV;
  uint64_t bytes;
};

// Sampling factors the decoder converts: luma 2x2, 2x1 or 1x1 and chroma
// 1x1. Anything else (and 4 components, progressive pictures or huge
// sides) is left unconverted.
bool Supported(const jpeg_decompress_struct* dinfo) {
  if (dinfo->num_components != 3 || dinfo->progressive_mode) return false;
  if (dinfo->image_width == 0 || dinfo->image_height == 0 || dinfo->image_width > kJpegMaxSide ||
      dinfo->image_height > kJpegMaxSide) {
    return false;
  }
  const jpeg_component_info* c = dinfo->comp_info;
  const bool lumaOk = (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2) ||
                      (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1) ||
                      (c[0].h_samp_factor == 1 && c[0].v_samp_factor == 1);
  return lumaOk && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 &&
         c[2].h_samp_factor == 1 && c[2].v_samp_factor == 1;
}

RawLayout MakeLayout(const jpeg_decompress_struct* dinfo) {
  RawLayout l;
  l.width = (dinfo->image_width + 1) & ~1u;
  l.height = (dinfo->image_height + 1) & ~1u;
  l.maxH = dinfo->max_h_samp_factor;
  l.maxV = dinfo->max_v_samp_factor;
  l.lumaStride = RoundUp(l.width, kJpegBlockAlign);
  l.chromaStride = l.maxH == 2 ? l.lumaStride / 2 : l.lumaStride;
  l.lumaRows = RoundUp(l.height, kJpegBlockAlign);
  l.chromaRows = l.lumaRows / static_cast<uint32_t>(l.maxV);
  l.bytes = static_cast<uint64_t>(l.lumaStride) * l.lumaRows +
            2ull * l.chromaStride * l.chromaRows;
  return l;
}

// Reads every band of raw rows into `planes` laid out as `l`. False when
// libjpeg delivers nothing (the data ended).
bool ReadRaw(jpeg_decompress_struct* dinfo, uint8_t* planes, const RawLayout& l) {
  JSAMPROW yRows[kLumaRowsPerPass];
  JSAMPROW uRows[kChromaRowsPerPass];
  JSAMPROW vRows[kChromaRowsPerPass];
  JSAMPARRAY rows[3] = {yRows, uRows, vRows};
  uint8_t* y = planes;
  uint8_t* u = y + static_cast<size_t>(l.lumaStride) * l.lumaRows;
  uint8_t* v = u + static_cast<size_t>(l.chromaStride) * l.chromaRows;
  const int band = l.maxV * DCTSIZE;
  while (dinfo->output_scanline < dinfo->output_height) {
    const uint32_t top = dinfo->output_scanline;
    for (int r = 0; r < band; ++r) yRows[r] = y + static_cast<size_t>(top + r) * l.lumaStride;
    const uint32_t chromaTop = top / static_cast<uint32_t>(l.maxV);
    for (int r = 0; r < DCTSIZE; ++r) {
      uRows[r] = u + static_cast<size_t>(chromaTop + r) * l.chromaStride;
      vRows[r] = v + static_cast<size_t>(chromaTop + r) * l.chromaStride;
    }
    if (jpeg_read_raw_data(dinfo, rows, band) == 0) return false;
  }
  return true;
}

// Packs the raw planes into I420 at `out` (which may be `raw` itself for
// 4:2:0: every row moves towards the start).
void PackI420(const uint8_t* raw, const RawLayout& l, uint8_t* out) {
  const uint8_t* y = raw;
  const uint8_t* u = y + static_cast<size_t>(l.lumaStride) * l.lumaRows;
  const uint8_t* v = u + static_cast<size_t>(l.chromaStride) * l.chromaRows;
  for (uint32_t r = 0; r < l.height; ++r) {
    std::memmove(out + static_cast<size_t>(r) * l.width, y + static_cast<size_t>(r) * l.lumaStride,
                 l.width);
  }
  const uint32_t cw = l.width / 2;
  const uint32_t ch = l.height / 2;
  uint8_t* outPlanes[2] = {out + static_cast<size_t>(l.width) * l.height,
                           out + static_cast<size_t>(l.width) * l.height + cw * ch};
  const uint8_t* inPlanes[2] = {u, v};
  for (int p = 0; p < 2; ++p) {
    for (uint32_t r = 0; r < ch; ++r) {
      uint8_t* dst = outPlanes[p] + static_cast<size_t>(r) * cw;
      if (l.maxH == 2 && l.maxV == 2) {
        std::memmove(dst, inPlanes[p] + static_cast<size_t>(r) * l.chromaStride, cw);
        continue;
      }
      const uint8_t* row0 = inPlanes[p] + static_cast<size_t>(2 * r) * l.chromaStride;
      const uint8_t* row1 = row0 + l.chromaStride;
      for (uint32_t c = 0; c < cw; ++c) {
        dst[c] = l.maxH == 2  // 2x1: chroma at half width, full height
                     ? static_cast<uint8_t>((row0[c] + row1[c] + 1) >> 1)
                     : static_cast<uint8_t>((row0[2 * c] + row0[2 * c + 1] + row1[2 * c] +
                                             row1[2 * c + 1] + 2) >> 2);
      }
    }
  }
}

// Blocks a decode call holds; freed however the call ends.
struct DecodeScratch {
  uint8_t* raw;
};

// Makes `decoded` hold at least `bytes`: 0, or -1 with the buffer pointer
// cleared when a new block cannot be had.
int32_t EnsureOutput(ImageBuffer& decoded, uint64_t bytes) {
  if (decoded.buffer != nullptr && decoded.size >= bytes) return kJpegOk;
  CodecAlignedFree(decoded.buffer);
  decoded.buffer = static_cast<uint8_t*>(CodecAlignedMalloc(static_cast<uint32_t>(bytes)));
  decoded.size = decoded.buffer != nullptr ? static_cast<uint32_t>(bytes) : 0;
  return decoded.buffer != nullptr ? kJpegOk : kJpegError;
}

int32_t DecodeToI420(jpeg_decompress_struct* dinfo, const EncodedImage& encoded,
                     ImageBuffer& decoded, DecodeScratch* scratch) {
  JpegErrorJump error;
  InstallJpegErrorJump(&error, reinterpret_cast<j_common_ptr>(dinfo), false);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(dinfo);
    return kJpegError;
  }
  jpeg_create_decompress(dinfo);
  JpegSetMemorySource(dinfo, encoded._buffer, encoded._length);
  if (jpeg_read_header(dinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(dinfo);
    return kJpegError;
  }
  if (!Supported(dinfo)) {
    jpeg_destroy_decompress(dinfo);
    return kJpegUnsupported;
  }
  dinfo->raw_data_out = TRUE;
  if (!jpeg_start_decompress(dinfo)) {
    jpeg_destroy_decompress(dinfo);
    return kJpegError;
  }
  const RawLayout layout = MakeLayout(dinfo);
  const uint64_t i420 = static_cast<uint64_t>(layout.width) * layout.height * 3 / 2;
  if (layout.bytes > kCodecAlignedMaxSize || EnsureOutput(decoded, i420) != kJpegOk) {
    jpeg_destroy_decompress(dinfo);
    return kJpegError;
  }
  // 4:2:0 rows can be read straight into a large enough picture buffer and
  // packed in place; the other layouts are averaged from a separate block.
  const bool inPlace = layout.maxH == 2 && layout.maxV == 2 && decoded.size >= layout.bytes;
  uint8_t* raw = decoded.buffer;
  if (!inPlace) {
    scratch->raw = static_cast<uint8_t*>(CodecAlignedMalloc(static_cast<uint32_t>(layout.bytes)));
    raw = scratch->raw;
  }
  if (raw == nullptr || !ReadRaw(dinfo, raw, layout)) {
    jpeg_abort_decompress(dinfo);
    jpeg_destroy_decompress(dinfo);
    return kJpegError;
  }
  PackI420(raw, layout, decoded.buffer);
  decoded.width = layout.width;
  decoded.height = layout.height;
  decoded.timeStamp = encoded._timeStamp;
  decoded.length = static_cast<uint32_t>(i420);
  (void)jpeg_finish_decompress(dinfo);  // trailing bytes do not matter here
  jpeg_destroy_decompress(dinfo);
  return kJpegOk;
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
  dinfo_ = new (std::nothrow) jpeg_decompress_struct;
  if (dinfo_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[ERR] jpeg_decompress_struct new failed!");
  }
}

JpegDecoder::~JpegDecoder() { delete dinfo_; }

int32_t JpegDecoder::Decode(const EncodedImage& encoded, ImageBuffer& decoded) {
  if (dinfo_ == nullptr || encoded._buffer == nullptr || encoded._length == 0) return kJpegError;
  DecodeScratch scratch{nullptr};
  const int32_t result = DecodeToI420(dinfo_, encoded, decoded, &scratch);
  CodecAlignedFree(scratch.raw);
  return result;
}

}  // namespace oxe_engine
