// The JPEG decoder's parameters (output format, scale, memory ceiling, scan
// limit, what happens where the bytes end) on pictures the test encodes
// with libjpeg, checked against TurboJPEG's decode of the same bytes. One
// decoder object decodes every case in turn, as the engine's reused
// decoder does.
#include "platform/draw/jpeg_decoder.h"

#include "platform/draw/raster_image.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace jpeg_decoder_test {
namespace {

using namespace platform::draw;

// Encode changes the sampling only for kColour444 and kColour422. kColour420 and kProgressive keep
// what jpeg_set_defaults gives an RGB picture, luma 2x2 and chroma 1x1, so a progressive picture
// is 4:2:0 as well.
enum class Kind { kColour420, kColour444, kColour422, kGrey, kCmyk, kProgressive };

struct Picture {
  Kind kind;
  int width;
  int height;
  // At most 759. Encode's script holds 3 DC scans plus, for 3 components and 63 bands, one first
  // pass and 3 refinements: 3 + 3 * 63 * 4 = 759. A larger number would pad the script with zeroed
  // entries, which are not valid scans.
  int scans = 0;  // progressive: this many scans (0: libjpeg's simple script)
  // Colour pictures: the h, v sampling factors of the three components
  // (all 0: the kind's own).
  int samp[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

// Encodes a picture of smooth gradients and some edges.
std::vector<uint8_t> Encode(const Picture& p) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error manager has to be in place before jpeg_create_compress, which can already report
  // through it. The standard one ends the process on an error, so a picture libjpeg cannot encode
  // stops the whole test program instead of failing one case.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &data, &size);
  const bool grey = p.kind == Kind::kGrey;
  const bool cmyk = p.kind == Kind::kCmyk;
  c.image_width = static_cast<JDIMENSION>(p.width);
  c.image_height = static_cast<JDIMENSION>(p.height);
  c.input_components = grey ? 1 : cmyk ? 4 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first. They also write the sampling
  // factors, so the overrides below have to follow this call or they would be lost.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  // Only luma needs changing, since the defaults leave both chroma components at 1x1: luma 1x1
  // then means 4:4:4, and luma 2x1 means 4:2:2.
  if (p.kind == Kind::kColour444 || p.kind == Kind::kColour422) {
    c.comp_info[0].h_samp_factor = p.kind == Kind::kColour422 ? 2 : 1;
    c.comp_info[0].v_samp_factor = 1;
  }
  if (p.samp[0][0] != 0) {
    for (int ci = 0; ci < 3; ++ci) {
      c.comp_info[ci].h_samp_factor = p.samp[ci][0];
      c.comp_info[ci].v_samp_factor = p.samp[ci][1];
    }
  }
  // Declared outside the branch because scan_info points into it until jpeg_finish_compress has
  // written the last scan.
  std::vector<jpeg_scan_info> script;
  if (p.kind == Kind::kProgressive) {
    jpeg_simple_progression(&c);
    if (p.scans > 0) {
      // DC of each component, then single AC bands refined bit by bit.
      for (int ci = 0; ci < 3; ++ci) script.push_back({1, {ci}, 0, 0, 0, 0});
      // Each band is sent without its low 3 bits, then refined with (Ah, Al) = (3, 2), (2, 1) and
      // (1, 0). One component therefore adds 63 * 4 = 252 scans.
      for (int ci = 0; ci < 3; ++ci) {
        for (int band = 1; band <= 63; ++band) {
          script.push_back({1, {ci}, band, band, 0, 3});
          for (int al = 2; al >= 0; --al) script.push_back({1, {ci}, band, band, al + 1, al});
        }
      }
      // A script cut short is still valid: the coefficients are just left less refined, or absent.
      // 500 scans are 3 DC, 252 for component 0 and 245 for component 1, which ends on the first
      // pass of its band 62; scan 501 is that band's first refinement.
      script.resize(static_cast<size_t>(p.scans));
      c.scan_info = script.data();
      c.num_scans = p.scans;
    }
  }
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(p.width) * c.input_components);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (size_t i = 0; i < row.size(); ++i) {
      const int x = static_cast<int>(i) / c.input_components;
      const int k = static_cast<int>(i) % c.input_components;
      // Slopes differ per channel, so swapped channels show up. The 8x8 checkerboard adds 60 on
      // alternate squares: in row 0, channel 0, x = 7 gives 21 and x = 8 gives 24 + 60 = 84. The
      // mask wraps sums above 255, which makes further edges.
      row[i] = static_cast<uint8_t>((x * (3 + k) + y * (5 - k) + ((x / 8 + y / 8) % 2) * 60) & 255);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // libjpeg sets data and size to their final values in jpeg_finish_compress, so the copy has to
  // come after it. The buffer was allocated by jpeg_mem_dest and is the caller's to free.
  std::vector<uint8_t> out(data, data + size);
  std::free(data);
  jpeg_destroy_compress(&c);
  return out;
}

// TurboJPEG's decode of `jpeg` at 1/denom as `format` (a TJPF_ value).
std::vector<uint8_t> Oracle(const std::vector<uint8_t>& jpeg, int denom, int format) {
  tjhandle t = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, space = 0;
  EXPECT_EQ(0, tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &space));
  // TJSCALED rounds up, so 61x37 at 1/2 becomes 31x19. The decoder under test must round the same
  // way, because callers compare whole vectors, length included.
  const int sw = TJSCALED(w, (tjscalingfactor{1, denom}));
  const int sh = TJSCALED(h, (tjscalingfactor{1, denom}));
  std::vector<uint8_t> out(static_cast<size_t>(sw) * sh * tjPixelSize[format]);
  EXPECT_EQ(0, tjDecompress2(t, jpeg.data(), jpeg.size(), out.data(), sw, 0, sh, format, 0))
      << tjGetErrorStr2(t);
  tjDestroy(t);
  return out;
}

// TurboJPEG's Y, U and V planes (unpadded) of a 4:2:0 or 4:4:4 picture.
std::vector<uint8_t> OracleLuma(const std::vector<uint8_t>& jpeg, int w, int h) {
  tjhandle t = tjInitDecompress();
  // U and V get a full-size plane each: 4:4:4 needs that much, and 4:2:0 fills only part of it.
  std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(y.size()), v(y.size());
  unsigned char* planes[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {w, w, w};
  EXPECT_EQ(0, tjDecompressToYUVPlanes(t, jpeg.data(), jpeg.size(), planes, w, strides, h, 0));
  tjDestroy(t);
  // Only luma is returned. For a 4:4:4 picture TurboJPEG's chroma planes are full size and cannot
  // be compared with the quarter-size ones of I420.
  return y;
}

// Collects what the decoder reports during one case. Sink matches a plain callback, with the
// Messages object passed as the user pointer, and copies each text into a string so it need not
// outlive the call.
struct Messages {
  std::vector<std::string> fatal;
  std::vector<std::string> warnings;
  static void Sink(void* user, bool fatal, const char* text) {
    auto* m = static_cast<Messages*>(user);
    (fatal ? m->fatal : m->warnings).push_back(text);
  }
};

TEST(JpegDecoderTest, FormatsScalesAndLimitsAgainstTheirBytes) {
  enum class Cut { kNone, kHeader, kHalf, kNotJpeg };
  struct Case {
    const char* name;
    Picture picture;
    JpegPixels pixels;
    int scale;
    long ceiling;
    int max_scans;
    Cut cut;
    JpegShortData short_data;
    int32_t want_header;
    // The three calls are made in every case, even after a refusal. A failed ReadHeader must make
    // Start and Read answer kRasterBadArgument, and a failed Start must do the same to Read.
    int32_t want_start;
    int32_t want_read;
    int oracle;  // TJPF_ value to compare with, -1 for none
  };
  constexpr long kNone = 0;
  // A progressive picture needs its coefficients held until the scans are in. For 256x256 at 4:2:0
  // that is 1536 blocks of 128 bytes, 196608 in all: well under these 256 MiB, but over the 65536
  // bytes of the "over the ceiling" case.
  constexpr long kRoomy = 256L << 20;
  const JpegShortData kPad = JpegShortData::kPad;
  const JpegShortData kFail = JpegShortData::kFail;
  const Case cases[] = {
      {"colour BGRA", {Kind::kColour420, 61, 37}, JpegPixels::kBgra, 1, kNone, 0, Cut::kNone, kPad,
       kRasterOk, kRasterOk, kRasterOk, TJPF_BGRA},
      {"colour BGRA at 1/2", {Kind::kColour420, 61, 37}, JpegPixels::kBgra, 2, kNone, 0, Cut::kNone,
       kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_BGRA},
      {"colour components at 1/4", {Kind::kColour444, 96, 80}, JpegPixels::kComponents, 4, kRoomy,
       0, Cut::kNone, kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_RGB},
      {"colour components at 1/8", {Kind::kColour422, 130, 70}, JpegPixels::kComponents, 8, kNone,
       0, Cut::kNone, kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_RGB},
      {"grey components", {Kind::kGrey, 33, 17}, JpegPixels::kComponents, 1, kNone, 0, Cut::kNone,
       kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_GRAY},
      {"grey BGRA at 1/2", {Kind::kGrey, 33, 17}, JpegPixels::kBgra, 2, kNone, 0, Cut::kNone, kPad,
       kRasterOk, kRasterOk, kRasterOk, TJPF_BGRA},
      {"CMYK components", {Kind::kCmyk, 40, 24}, JpegPixels::kComponents, 1, kNone, 0, Cut::kNone,
       kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_CMYK},
      {"CMYK has no BGRA", {Kind::kCmyk, 40, 24}, JpegPixels::kBgra, 1, kNone, 0, Cut::kNone, kPad,
       kRasterOk, kRasterCodecError, kRasterBadArgument, -1},
      {"I420 of 4:2:0", {Kind::kColour420, 64, 48}, JpegPixels::kI420, 1, kNone, 0, Cut::kNone,
       kFail, kRasterOk, kRasterOk, kRasterOk, -1},
      {"I420 of 4:4:4", {Kind::kColour444, 62, 30}, JpegPixels::kI420, 1, kNone, 0, Cut::kNone,
       kFail, kRasterOk, kRasterOk, kRasterOk, -1},
      {"I420 only at full scale", {Kind::kColour420, 64, 48}, JpegPixels::kI420, 2, kNone, 0,
       Cut::kNone, kFail, kRasterOk, kRasterBadArgument, kRasterBadArgument, -1},
      {"I420 of grey", {Kind::kGrey, 64, 48}, JpegPixels::kI420, 1, kNone, 0, Cut::kNone, kFail,
       kRasterOk, kRasterUnsupported, kRasterBadArgument, -1},
      {"no such scale", {Kind::kColour420, 64, 48}, JpegPixels::kBgra, 3, kNone, 0, Cut::kNone,
       kPad, kRasterOk, kRasterBadArgument, kRasterBadArgument, -1},
      {"progressive under the ceiling", {Kind::kProgressive, 256, 256}, JpegPixels::kBgra, 1, kRoomy,
       0, Cut::kNone, kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_BGRA},
      {"progressive over the ceiling", {Kind::kProgressive, 256, 256}, JpegPixels::kBgra, 1,
       64L << 10, 0, Cut::kNone, kPad, kRasterOk, kRasterCodecError, kRasterBadArgument, -1},
      {"progressive at the scan limit", {Kind::kProgressive, 32, 32, 500}, JpegPixels::kBgra, 1,
       kNone, 500, Cut::kNone, kPad, kRasterOk, kRasterOk, kRasterOk, TJPF_BGRA},
      {"progressive past the scan limit", {Kind::kProgressive, 32, 32, 501}, JpegPixels::kBgra, 1,
       kNone, 500, Cut::kNone, kPad, kRasterOk, kRasterCodecError, kRasterBadArgument, -1},
      {"header cut", {Kind::kColour420, 64, 48}, JpegPixels::kBgra, 1, kNone, 0, Cut::kHeader, kPad,
       kRasterMalformed, kRasterBadArgument, kRasterBadArgument, -1},
      {"not a JPEG", {Kind::kColour420, 64, 48}, JpegPixels::kBgra, 1, kNone, 0, Cut::kNotJpeg, kPad,
       kRasterMalformed, kRasterBadArgument, kRasterBadArgument, -1},
      {"data cut, padded", {Kind::kColour420, 64, 48}, JpegPixels::kBgra, 1, kNone, 0, Cut::kHalf,
       kPad, kRasterOk, kRasterOk, kRasterOk, -1},
      {"data cut, failing", {Kind::kColour420, 64, 48}, JpegPixels::kI420, 1, kNone, 0, Cut::kHalf,
       kFail, kRasterOk, kRasterOk, kRasterCodecError, -1},
  };
  // Shared by all cases on purpose: a case that fails midway is followed by others that must
  // succeed, so nothing of an abandoned picture may leak into the next one.
  JpegDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> whole = Encode(c.picture);
    std::vector<uint8_t> bytes = whole;
    // 100 bytes end inside the second quantisation table, before the frame header that carries the
    // picture's size.
    if (c.cut == Cut::kHeader) bytes.resize(100);
    // Half the bytes must still contain the complete header, as both cut-data cases expect
    // ReadHeader and Start to succeed.
    if (c.cut == Cut::kHalf) bytes.resize(bytes.size() / 2);
    // Breaks the second byte of the start-of-image marker FF D8 and leaves the rest intact.
    if (c.cut == Cut::kNotJpeg) bytes[1] = 0x00;
    // Fresh for each case, so a warning from an earlier picture cannot satisfy the checks below.
    Messages messages;
    JpegDecodeOptions options;
    options.short_data = c.short_data;
    options.memory_ceiling = c.ceiling;
    options.max_scans = c.max_scans;
    options.messages = Messages::Sink;
    options.messages_user = &messages;
    JpegInfo info;
    ASSERT_EQ(c.want_header, decoder.ReadHeader(bytes.data(), bytes.size(), options, &info));
    if (c.want_header != kRasterOk) {
      EXPECT_FALSE(messages.fatal.empty());
    } else {
      EXPECT_EQ(c.picture.width, info.width);
      EXPECT_EQ(c.picture.height, info.height);
      EXPECT_EQ(c.picture.kind == Kind::kProgressive, info.progressive);
    }
    JpegOutput output;
    ASSERT_EQ(c.want_start, decoder.Start(c.pixels, c.scale, &output));
    std::vector<uint8_t> out(output.bytes + 1, 0xEE);  // one byte past: never written
    ASSERT_EQ(c.want_read, decoder.Read(out.data(), output.bytes));
    // Nothing is compared after an expected failure; for "data cut, failing" the return code is
    // the whole check.
    if (c.want_read != kRasterOk) continue;
    EXPECT_EQ(0xEE, out.back());
    // The guard byte goes before the comparisons, which also check the length.
    out.pop_back();
    if (c.cut == Cut::kHalf) {
      EXPECT_FALSE(messages.warnings.empty());  // the padded end is reported
    }
    if (c.oracle >= 0) {
      // Equality covers the size too: 61x37 BGRA at 1/2 must give 31 * 19 * 4 = 2356 bytes.
      EXPECT_EQ(Oracle(bytes, c.scale, c.oracle), out);
      EXPECT_EQ(tjPixelSize[c.oracle], output.bytes_per_pixel);
    }
    if (c.pixels == JpegPixels::kI420) {
      // The formula holds because the I420 pictures here have even sides: 62x30 gives 1860 luma
      // bytes and 2 * 465 of chroma, 2790 in total.
      ASSERT_EQ(static_cast<size_t>(output.width) * output.height * 3 / 2, output.bytes);
      const std::vector<uint8_t> y = OracleLuma(whole, output.width, output.height);
      // Luma comes first in the block, so its leading width * height bytes are the Y plane. Chroma
      // content is not compared here.
      EXPECT_EQ(y, std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(y.size())));
    }
  }
}

TEST(JpegDecoderTest, WholePicturesTakeTheSamplingLayoutsTurboJpegNames) {
  // The picture codecs decoded through TurboJPEG before, whose header
  // reader refuses layouts it has no name for; the same pictures stay
  // accepted and refused, and the accepted ones decode to the same pixels.
  struct Case {
    const char* name;
    int samp[3][2];
  };
  // A row added here must keep the sum of h * v over the three components at 10 or less, libjpeg's
  // limit for one interleaved unit; "luma 4x2" is exactly there with 8 + 1 + 1. Beyond it Encode
  // would end the process.
  const Case cases[] = {
      {"4:4:4", {{1, 1}, {1, 1}, {1, 1}}},
      {"4:2:2", {{2, 1}, {1, 1}, {1, 1}}},
      {"4:2:0", {{2, 2}, {1, 1}, {1, 1}}},
      {"4:4:0", {{1, 2}, {1, 1}, {1, 1}}},
      {"4:1:1", {{4, 1}, {1, 1}, {1, 1}}},
      {"4:4:4 at 1x2", {{1, 2}, {1, 2}, {1, 2}}},
      {"4:4:4 at 3x1", {{3, 1}, {3, 1}, {3, 1}}},
      {"4:2:2 as 2x2 over 1x2", {{2, 2}, {1, 2}, {1, 2}}},
      {"4:4:0 as 2x2 over 2x1", {{2, 2}, {2, 1}, {2, 1}}},
      {"luma 3x1", {{3, 1}, {1, 1}, {1, 1}}},
      {"luma 4x2", {{4, 2}, {1, 1}, {1, 1}}},
      {"chroma apart", {{2, 2}, {1, 1}, {2, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Odd sides leave partly filled blocks at the right and bottom edges in each layout.
    Picture p{Kind::kColour420, 37, 29};
    std::memcpy(p.samp, c.samp, sizeof(p.samp));
    const std::vector<uint8_t> jpeg = Encode(p);
    tjhandle t = tjInitDecompress();
    int w = 0, h = 0, subsamp = 0, space = 0;
    // The expectation is asked of the linked TurboJPEG, not written in the table, so the two agree
    // on whichever layouts that library accepts.
    const bool named = tjDecompressHeader3(t, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &space) == 0;
    tjDestroy(t);
    Raster raster;
    const int32_t rc = DecodeJpeg(jpeg.data(), jpeg.size(), &raster);
    EXPECT_EQ(named ? kRasterOk : kRasterMalformed, rc);
    // Oracle expects a readable header, so it is called only for layouts TurboJPEG named.
    if (named && rc == kRasterOk) {
      EXPECT_EQ(Oracle(jpeg, 1, TJPF_BGRA), raster.pixels);
    }
  }
}

TEST(JpegDecoderTest, I420GoesInPlaceOrThroughTheWorkBlockAlike) {
  // A block of exactly the picture's I420 size is too short for the raw
  // rows: the decoder reads them into its own block instead. The planes
  // must come out the same either way, and the same again on reuse.
  const std::vector<uint8_t> jpeg = Encode({Kind::kColour420, 50, 30});
  JpegDecoder decoder;
  std::vector<std::vector<uint8_t>> results;
  // The third round repeats the first after the work block has been used, to show that switching
  // back leaves no trace in the output.
  for (bool roomy : {true, false, true}) {
    JpegInfo info;
    JpegDecodeOptions options;
    options.short_data = JpegShortData::kFail;
    ASSERT_EQ(kRasterOk, decoder.ReadHeader(jpeg.data(), jpeg.size(), options, &info));
    JpegOutput output;
    ASSERT_EQ(kRasterOk, decoder.Start(JpegPixels::kI420, 1, &output));
    // Without this gap both kinds of block would be the same size and the test would compare one
    // path with itself. 50 is not a multiple of 8, so libjpeg's raw rows run past the picture's
    // edge.
    ASSERT_GT(output.in_place_bytes, output.bytes);
    std::vector<uint8_t> block(roomy ? output.in_place_bytes : output.bytes);
    ASSERT_EQ(kRasterOk, decoder.Read(block.data(), block.size()));
    // Only the first output.bytes, 50 * 30 * 3 / 2 = 2250, belong to the picture; the spare room
    // of a larger block is dropped before comparing.
    block.resize(output.bytes);
    results.push_back(block);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

TEST(JpegDecoderTest, FilesDecodeLikeTheirBytesAndAnEmptyFileIsRefused) {
  const std::vector<uint8_t> jpeg = Encode({Kind::kColour420, 70, 40});
  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  ASSERT_EQ(jpeg.size(), std::fwrite(jpeg.data(), 1, jpeg.size(), file));
  // C requires repositioning between writing and reading the same stream; this also puts the
  // reader at the first byte.
  std::rewind(file);
  JpegDecoder decoder;
  JpegDecodeOptions options;
  JpegInfo info;
  ASSERT_EQ(kRasterOk, decoder.ReadHeader(file, options, &info));
  JpegOutput output;
  ASSERT_EQ(kRasterOk, decoder.Start(JpegPixels::kComponents, 2, &output));
  std::vector<uint8_t> from_file(output.bytes);
  ASSERT_EQ(kRasterOk, decoder.Read(from_file.data(), from_file.size()));
  EXPECT_EQ(Oracle(jpeg, 2, TJPF_RGB), from_file);
  std::fclose(file);

  // An empty file counts as bad data, while a null file or a zero length is the caller's mistake,
  // hence the two different codes below.
  std::FILE* empty = std::tmpfile();
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(kRasterMalformed, decoder.ReadHeader(empty, options, &info));
  std::fclose(empty);
  EXPECT_EQ(kRasterBadArgument, decoder.ReadHeader(static_cast<std::FILE*>(nullptr), options, &info));
  EXPECT_EQ(kRasterBadArgument, decoder.ReadHeader(jpeg.data(), 0, options, &info));
}

}  // namespace
}  // namespace jpeg_decoder_test
