// The tree's JPEG decoder, on libjpeg-turbo's classic interface. Every
// caller decodes through it: the picture codecs (whole pictures as B, G,
// R, A), the engine's snapshot and MJPEG decoder (I420 straight into the
// caller's buffer, one object reused picture after picture) and the
// virtual background's picture reader (libjpeg's own components at a
// reduced DCT scale, under a ceiling on libjpeg's working memory).
//
// A decode is three steps on one object: ReadHeader (the bytes in memory
// or an open file), Start (the output format and scale; Measure gives the
// same sizes without starting), Read (every row into the caller's block).
// What the header says is the caller's to accept or refuse between the
// steps; Reset (or the next ReadHeader) drops a picture not read to the
// end. The decompressor and the decoder's own work block are kept for the
// next picture, so a caller decoding pictures of one size and layout into
// one block allocates nothing of its own after the first.
//
// The bytes are untrusted: libjpeg's errors come back as result codes
// (platform/draw/raster_image.h's kRaster* values), nothing is thrown or
// ends the process, and no more than the bytes given is read.
//
// One thread at a time per object; objects are independent.
#ifndef PLATFORM_DRAW_JPEG_DECODER_H
#define PLATFORM_DRAW_JPEG_DECODER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/draw/jpeg_error_jump.h"
#include "platform/draw/raster_image.h"

namespace platform {
namespace draw {

enum class JpegPixels {
  kBgra,        // 4 bytes a pixel: B, G, R, A (alpha 255); grey pictures too
  kComponents,  // libjpeg's own output: 1 byte (grey), 3 (R, G, B) or 4 (CMYK)
  // Packed planar I420 of the picture's size rounded up to even sides
  // (Y, then U and V of half width and height), from the raw planes: three
  // components, luma sampled 2x2, 2x1 or 1x1 against chroma 1x1, scale 1.
  kI420,
};

// What the decode does where the bytes end before the picture does.
enum class JpegShortData {
  kPad,   // a warning; the rest of the picture is what libjpeg fills in
  kFail,  // the step under way fails
};

struct JpegDecodeOptions {
  JpegShortData short_data = JpegShortData::kPad;
  // Bytes of working memory libjpeg may take (its large arrays: a
  // progressive picture keeps every coefficient); beyond it the decode
  // fails. 0: no ceiling of the caller's.
  long memory_ceiling = 0;
  // Progressive pictures of more scans fail while they are read (a
  // picture of thousands of scans costs minutes). 0: any number.
  int32_t max_scans = 0;
  JpegMessageSink messages = nullptr;  // libjpeg's texts, or none
  void* messages_user = nullptr;
};

// The header as stored.
struct JpegInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 0;
  int32_t color_space = 0;  // libjpeg's J_COLOR_SPACE of the stored picture
  bool progressive = false;
  // Sampling factors of the first four components (0 past the last).
  int32_t h_samp[4] = {0, 0, 0, 0};
  int32_t v_samp[4] = {0, 0, 0, 0};
};

struct JpegOutput {
  int32_t width = 0;   // after scaling; even for kI420
  int32_t height = 0;
  int32_t bytes_per_pixel = 0;  // 0 for kI420
  size_t bytes = 0;             // what Read writes
  // kI420: a block this long is decoded into in place (4:2:0 only);
  // otherwise the rows pass through the decoder's own work block.
  size_t in_place_bytes = 0;
};

class JpegDecoder {
 public:
  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Reads the header of `length` bytes at `data` (kept, not copied: they
  // must stay until the picture is read), or of the JPEG at the open
  // file's current position (left open). kRasterOk, kRasterBadArgument
  // (no bytes or file, or the decompressor could not be made), or
  // kRasterMalformed when no header can be read.
  int32_t ReadHeader(const uint8_t* data, size_t length, const JpegDecodeOptions& options,
                     JpegInfo* info);
  int32_t ReadHeader(std::FILE* file, const JpegDecodeOptions& options, JpegInfo* info);

  // The output of `pixels` at 1/`scale_denom` (1, 2, 4 or 8) of the
  // picture whose header was read. kRasterOk, kRasterBadArgument (no
  // header, another scale, a scale other than 1 for kI420) or
  // kRasterUnsupported (kI420 of another layout).
  int32_t Measure(JpegPixels pixels, int32_t scale_denom, JpegOutput* out);
  // Measure, then starts decompression: kRasterCodecError when libjpeg
  // fails (the data, the memory ceiling, the scan limit).
  int32_t Start(JpegPixels pixels, int32_t scale_denom, JpegOutput* out);
  // Decodes every row into `out` (`size` bytes, at least the output's
  // bytes; rows packed, top first) and ends the picture. kRasterOk,
  // kRasterBadArgument (not started, short block) or kRasterCodecError;
  // on failure what `out` holds is undefined.
  int32_t Read(uint8_t* out, size_t size);

  // Drops the picture under way, if any.
  void Reset();

 private:
  struct State;
  int32_t ReadHeaderFromSource(const JpegDecodeOptions& options, JpegInfo* info);
  State* state_;
};

}  // namespace draw
}  // namespace platform

#endif  // PLATFORM_DRAW_JPEG_DECODER_H
