#include "platform/draw/jpeg_decoder.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/draw/raster_image.h"

namespace platform {
namespace draw {

namespace jpeg_decoder {

// The records below are members of JpegDecoder::State, a type every file
// of the library may name: they have names of this file's namespace, not
// of an unnamed one private to a single translation unit.
constexpr size_t kFileChunk = 4096;

// The bytes libjpeg reads: a block in memory or an open file, read in
// chunks. At their end the source either pads with an end-of-image marker
// and a warning (what libjpeg's own memory and stdio sources do) or
// suspends, which fails the step under way.
struct Source {
  jpeg_source_mgr manager;  // first: libjpeg's pointer to it is the record's
  const uint8_t* data;
  size_t length;
  std::FILE* file;
  bool pad;
  bool start_of_file;
  JOCTET chunk[kFileChunk];
  JOCTET end_marker[2];
};

// libjpeg's progress hook, used to count the scans of a progressive picture.
struct ScanLimit {
  jpeg_progress_mgr manager;  // first
  int32_t max_scans;
};

// The planes raw rows are read into: block-aligned strides, the height
// rounded up to whole bands.
struct RawLayout {
  uint32_t width;  // even
  uint32_t height;  // even
  uint32_t luma_stride;
  uint32_t chroma_stride;
  uint32_t luma_rows;
  uint32_t chroma_rows;
  int max_h;
  int max_v;
  uint64_t bytes;
};

namespace {

constexpr uint32_t kRawAlign = 16;
constexpr int kMaxRawBand = 2 * DCTSIZE;  // luma rows of one iMCU row (v factor 2)

uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }

void InitSource(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  source->start_of_file = true;
  if (source->file == nullptr) {
    source->manager.next_input_byte = source->data;
    source->manager.bytes_in_buffer = source->length;
  } else {
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
  }
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  if (source->file != nullptr) {
    const size_t got = std::fread(source->chunk, 1, kFileChunk, source->file);
    if (got > 0) {
      source->manager.next_input_byte = source->chunk;
      source->manager.bytes_in_buffer = got;
      source->start_of_file = false;
      return TRUE;
    }
    if (source->start_of_file) ERREXIT(cinfo, JERR_INPUT_EMPTY);
  }
  if (!source->pad) return FALSE;
  WARNMS(cinfo, JWRN_JPEG_EOF);
  source->end_marker[0] = 0xFF;
  source->end_marker[1] = JPEG_EOI;
  source->manager.next_input_byte = source->end_marker;
  source->manager.bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* manager = cinfo->src;
  if (count <= 0) return;
  auto* source = reinterpret_cast<Source*>(manager);
  while (static_cast<size_t>(count) > manager->bytes_in_buffer) {
    count -= static_cast<long>(manager->bytes_in_buffer);
    if (!source->pad && source->file == nullptr) {
      // Nothing more will come: stop at the end (the next read suspends).
      manager->next_input_byte += manager->bytes_in_buffer;
      manager->bytes_in_buffer = 0;
      return;
    }
    if (!FillInputBuffer(cinfo)) {
      manager->bytes_in_buffer = 0;
      return;
    }
  }
  manager->next_input_byte += count;
  manager->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void CheckScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* limit = reinterpret_cast<ScanLimit*>(common->progress);
  if (cinfo->progressive_mode && cinfo->input_scan_number > limit->max_scans) {
    JpegErrorJumpFail(common, "progressive picture of too many scans");
  }
}

// Luma 2x2, 2x1 or 1x1 against chroma 1x1: the layouts packed as I420.
bool RawToI420(const jpeg_decompress_struct& cinfo) {
  if (cinfo.num_components != 3) return false;
  const jpeg_component_info* c = cinfo.comp_info;
  const bool luma = (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 2) ||
                    (c[0].h_samp_factor == 2 && c[0].v_samp_factor == 1) ||
                    (c[0].h_samp_factor == 1 && c[0].v_samp_factor == 1);
  return luma && c[1].h_samp_factor == 1 && c[1].v_samp_factor == 1 && c[2].h_samp_factor == 1 &&
         c[2].v_samp_factor == 1;
}

RawLayout MakeLayout(const jpeg_decompress_struct& cinfo) {
  RawLayout l;
  l.width = (cinfo.image_width + 1) & ~1u;
  l.height = (cinfo.image_height + 1) & ~1u;
  l.max_h = cinfo.max_h_samp_factor;
  l.max_v = cinfo.max_v_samp_factor;
  l.luma_stride = RoundUp(l.width, kRawAlign);
  l.chroma_stride = l.max_h == 2 ? l.luma_stride / 2 : l.luma_stride;
  l.luma_rows = RoundUp(l.height, kRawAlign);
  l.chroma_rows = l.luma_rows / static_cast<uint32_t>(l.max_v);
  l.bytes = static_cast<uint64_t>(l.luma_stride) * l.luma_rows +
            2ull * l.chroma_stride * l.chroma_rows;
  return l;
}

// Every band of raw rows into `planes` laid out as `l`. False when libjpeg
// delivers nothing (the data ended).
bool ReadRaw(jpeg_decompress_struct* cinfo, uint8_t* planes, const RawLayout& l) {
  JSAMPROW y_rows[kMaxRawBand];
  JSAMPROW u_rows[DCTSIZE];
  JSAMPROW v_rows[DCTSIZE];
  JSAMPARRAY rows[3] = {y_rows, u_rows, v_rows};
  uint8_t* y = planes;
  uint8_t* u = y + static_cast<size_t>(l.luma_stride) * l.luma_rows;
  uint8_t* v = u + static_cast<size_t>(l.chroma_stride) * l.chroma_rows;
  const int band = l.max_v * DCTSIZE;
  while (cinfo->output_scanline < cinfo->output_height) {
    const uint32_t top = cinfo->output_scanline;
    for (int r = 0; r < band; ++r) y_rows[r] = y + static_cast<size_t>(top + r) * l.luma_stride;
    const uint32_t chroma_top = top / static_cast<uint32_t>(l.max_v);
    for (int r = 0; r < DCTSIZE; ++r) {
      u_rows[r] = u + static_cast<size_t>(chroma_top + r) * l.chroma_stride;
      v_rows[r] = v + static_cast<size_t>(chroma_top + r) * l.chroma_stride;
    }
    if (jpeg_read_raw_data(cinfo, rows, static_cast<JDIMENSION>(band)) == 0) return false;
  }
  return true;
}

// Packs the raw planes into I420 at `out`, which may be `raw` itself for
// 4:2:0 (every row moves towards the start). Chroma sampled at full height
// is averaged down.
void PackI420(const uint8_t* raw, const RawLayout& l, uint8_t* out) {
  const uint8_t* y = raw;
  const uint8_t* u = y + static_cast<size_t>(l.luma_stride) * l.luma_rows;
  const uint8_t* v = u + static_cast<size_t>(l.chroma_stride) * l.chroma_rows;
  for (uint32_t r = 0; r < l.height; ++r) {
    std::memmove(out + static_cast<size_t>(r) * l.width,
                 y + static_cast<size_t>(r) * l.luma_stride, l.width);
  }
  const uint32_t cw = l.width / 2;
  const uint32_t ch = l.height / 2;
  uint8_t* out_planes[2] = {out + static_cast<size_t>(l.width) * l.height,
                            out + static_cast<size_t>(l.width) * l.height + cw * ch};
  const uint8_t* in_planes[2] = {u, v};
  for (int p = 0; p < 2; ++p) {
    for (uint32_t r = 0; r < ch; ++r) {
      uint8_t* dst = out_planes[p] + static_cast<size_t>(r) * cw;
      if (l.max_h == 2 && l.max_v == 2) {
        std::memmove(dst, in_planes[p] + static_cast<size_t>(r) * l.chroma_stride, cw);
        continue;
      }
      const uint8_t* row0 = in_planes[p] + static_cast<size_t>(2 * r) * l.chroma_stride;
      const uint8_t* row1 = row0 + l.chroma_stride;
      for (uint32_t c = 0; c < cw; ++c) {
        dst[c] = l.max_h == 2  // 2x1: chroma at half width, full height
                     ? static_cast<uint8_t>((row0[c] + row1[c] + 1) >> 1)
                     : static_cast<uint8_t>((row0[2 * c] + row0[2 * c + 1] + row1[2 * c] +
                                             row1[2 * c + 1] + 2) >> 2);
      }
    }
  }
}

}  // namespace
}  // namespace jpeg_decoder

namespace jd = jpeg_decoder;

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo;
  JpegErrorJump error;
  jd::Source source;
  jd::ScanLimit scans;
  long default_memory = 0;
  J_COLOR_SPACE header_space = JCS_UNKNOWN;  // libjpeg's output space for the header
  bool created = false;
  bool header = false;   // a header read, the picture not finished
  bool started = false;  // decompression started
  JpegPixels pixels = JpegPixels::kBgra;
  JpegOutput output;
  jd::RawLayout layout{};
  std::vector<uint8_t> work;  // raw planes that cannot go to the caller's block
};

JpegDecoder::JpegDecoder() : state_(new (std::nothrow) State()) {
  if (state_ == nullptr) return;
  State* s = state_;
  InstallJpegErrorJump(&s->error, reinterpret_cast<j_common_ptr>(&s->cinfo), nullptr, nullptr);
  if (setjmp(s->error.jump) != 0) return;  // `created` stays false
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  s->default_memory = s->cinfo.mem->max_memory_to_use;
  s->source.manager.init_source = jd::InitSource;
  s->source.manager.fill_input_buffer = jd::FillInputBuffer;
  s->source.manager.skip_input_data = jd::SkipInputData;
  s->source.manager.resync_to_restart = jpeg_resync_to_restart;
  s->source.manager.term_source = jd::TermSource;
  s->cinfo.src = &s->source.manager;
  s->scans.manager.progress_monitor = jd::CheckScans;
}

JpegDecoder::~JpegDecoder() {
  if (state_ != nullptr && state_->created) jpeg_destroy_decompress(&state_->cinfo);
  delete state_;
}

void JpegDecoder::Reset() {
  if (state_ == nullptr || !state_->created) return;
  if (state_->header || state_->started) jpeg_abort_decompress(&state_->cinfo);
  state_->header = false;
  state_->started = false;
}

int32_t JpegDecoder::ReadHeader(const uint8_t* data, size_t length,
                                const JpegDecodeOptions& options, JpegInfo* info) {
  if (data == nullptr || length == 0) return kRasterBadArgument;
  if (state_ == nullptr || !state_->created) return kRasterBadArgument;
  state_->source.data = data;
  state_->source.length = length;
  state_->source.file = nullptr;
  return ReadHeaderFromSource(options, info);
}

int32_t JpegDecoder::ReadHeader(std::FILE* file, const JpegDecodeOptions& options,
                                JpegInfo* info) {
  if (file == nullptr) return kRasterBadArgument;
  if (state_ == nullptr || !state_->created) return kRasterBadArgument;
  state_->source.data = nullptr;
  state_->source.length = 0;
  state_->source.file = file;
  return ReadHeaderFromSource(options, info);
}

int32_t JpegDecoder::ReadHeaderFromSource(const JpegDecodeOptions& options, JpegInfo* info) {
  if (info == nullptr) return kRasterBadArgument;
  Reset();
  State* s = state_;
  jpeg_decompress_struct* cinfo = &s->cinfo;
  s->error.sink = options.messages;
  s->error.user = options.messages_user;
  cinfo->err->num_warnings = 0;
  cinfo->mem->max_memory_to_use =
      options.memory_ceiling > 0 ? options.memory_ceiling : s->default_memory;
  s->scans.max_scans = options.max_scans;
  cinfo->progress = options.max_scans > 0 ? &s->scans.manager : nullptr;
  s->source.pad = options.short_data == JpegShortData::kPad;
  if (setjmp(s->error.jump) != 0) {
    Reset();
    return kRasterMalformed;
  }
  s->header = true;
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    Reset();
    return kRasterMalformed;  // the bytes ended inside the header
  }
  s->header_space = cinfo->out_color_space;
  *info = JpegInfo();
  info->width = static_cast<int32_t>(cinfo->image_width);
  info->height = static_cast<int32_t>(cinfo->image_height);
  info->components = cinfo->num_components;
  info->color_space = static_cast<int32_t>(cinfo->jpeg_color_space);
  info->progressive = cinfo->progressive_mode != 0;
  for (int c = 0; c < cinfo->num_components && c < 4; ++c) {
    info->h_samp[c] = cinfo->comp_info[c].h_samp_factor;
    info->v_samp[c] = cinfo->comp_info[c].v_samp_factor;
  }
  return kRasterOk;
}

int32_t JpegDecoder::Measure(JpegPixels pixels, int32_t scale_denom, JpegOutput* out) {
  if (out == nullptr || state_ == nullptr || !state_->header || state_->started) {
    return kRasterBadArgument;
  }
  if (scale_denom != 1 && scale_denom != 2 && scale_denom != 4 && scale_denom != 8) {
    return kRasterBadArgument;
  }
  State* s = state_;
  if (pixels == JpegPixels::kI420) {
    if (scale_denom != 1) return kRasterBadArgument;
    if (!jd::RawToI420(s->cinfo)) return kRasterUnsupported;
  }
  if (setjmp(s->error.jump) != 0) {
    Reset();
    return kRasterCodecError;
  }
  // Set after setjmp: GCC cannot tell that a pointer taken before it is
  // never changed before the error jump, and would have to assume it lost.
  jpeg_decompress_struct* cinfo = &s->cinfo;
  cinfo->raw_data_out = pixels == JpegPixels::kI420 ? TRUE : FALSE;
  // libjpeg's own output space is the one it chose from the header; set
  // afresh so that a Measure of kBgra before does not stay.
  cinfo->out_color_space = pixels == JpegPixels::kBgra ? JCS_EXT_BGRA : s->header_space;
  cinfo->scale_num = 1;
  cinfo->scale_denom = static_cast<unsigned int>(scale_denom);
  jpeg_calc_output_dimensions(cinfo);
  JpegOutput o;
  if (pixels == JpegPixels::kI420) {
    s->layout = jd::MakeLayout(*cinfo);
    o.width = static_cast<int32_t>(s->layout.width);
    o.height = static_cast<int32_t>(s->layout.height);
    o.bytes = static_cast<size_t>(s->layout.width) * s->layout.height * 3 / 2;
    o.in_place_bytes = static_cast<size_t>(s->layout.bytes);
  } else {
    o.width = static_cast<int32_t>(cinfo->output_width);
    o.height = static_cast<int32_t>(cinfo->output_height);
    o.bytes_per_pixel = cinfo->output_components;
    o.bytes = static_cast<size_t>(cinfo->output_width) * cinfo->output_height *
              static_cast<size_t>(cinfo->output_components);
    o.in_place_bytes = o.bytes;
  }
  s->pixels = pixels;
  s->output = o;
  *out = o;
  return kRasterOk;
}

int32_t JpegDecoder::Start(JpegPixels pixels, int32_t scale_denom, JpegOutput* out) {
  const int32_t measured = Measure(pixels, scale_denom, out);
  if (measured != kRasterOk) return measured;
  State* s = state_;
  if (setjmp(s->error.jump) != 0) {
    Reset();
    return kRasterCodecError;
  }
  s->started = true;
  if (!jpeg_start_decompress(&s->cinfo)) {
    Reset();
    return kRasterCodecError;  // the bytes ended
  }
  return kRasterOk;
}

int32_t JpegDecoder::Read(uint8_t* out, size_t size) {
  if (state_ == nullptr || !state_->started) return kRasterBadArgument;
  State* s = state_;
  if (out == nullptr || size < s->output.bytes) return kRasterBadArgument;
  jpeg_decompress_struct* cinfo = &s->cinfo;
  if (setjmp(s->error.jump) != 0) {
    Reset();
    return kRasterCodecError;
  }
  if (s->pixels == JpegPixels::kI420) {
    const jd::RawLayout& layout = s->layout;
    // 4:2:0 rows can be read straight into a large enough block and packed
    // in place; the other layouts are averaged from the work block.
    uint8_t* raw = out;
    if (layout.max_h != 2 || layout.max_v != 2 || size < layout.bytes) {
      if (s->work.size() < layout.bytes) s->work.resize(static_cast<size_t>(layout.bytes));
      raw = s->work.data();
    }
    if (!jd::ReadRaw(cinfo, raw, layout)) {
      Reset();
      return kRasterCodecError;
    }
    jd::PackI420(raw, layout, out);
  } else {
    const size_t row_bytes = static_cast<size_t>(cinfo->output_width) * cinfo->output_components;
    while (cinfo->output_scanline < cinfo->output_height) {
      JSAMPROW row = out + row_bytes * cinfo->output_scanline;
      if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
        Reset();
        return kRasterCodecError;
      }
    }
  }
  // What follows the last row is read up to the end marker; bytes that end
  // before it do not take back a whole picture.
  (void)jpeg_finish_decompress(cinfo);
  Reset();
  return kRasterOk;
}

}  // namespace draw
}  // namespace platform
