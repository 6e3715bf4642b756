// The JPEG encoder and decoder in memory. Pictures of other samplings and
// modes are made, and decoded for reference, with TurboJPEG as a black box.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/system/codec_memory.h"

namespace jpeg_test {
namespace {

using oxe_engine::CodecAlignedFree;
using oxe_engine::EncodedImage;
using oxe_engine::ImageBuffer;
using oxe_engine::JpegDecoder;
using oxe_engine::JpegEncoder;
using Bytes = std::vector<uint8_t>;

// A smooth I420 picture (gradients and a soft disc) that JPEG keeps well.
Bytes MakePicture(uint32_t w, uint32_t h) {
  Bytes p(static_cast<size_t>(w) * h * 3 / 2);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // Dividing by 2.0 makes the subtraction floating point, so columns left of the centre give
      // negative distances instead of wrapping as unsigned values would.
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const double disc = std::sqrt(dx * dx + dy * dy) < h / 3.0 ? 50 : 0;
      // The sum stays within a byte: the two gradients add at most 119 and 39, so even with the
      // disc it cannot pass 40 + 119 + 39 + 50 = 248.
      p[y * w + x] = static_cast<uint8_t>(40 + (x * 120) / w + (y * 40) / h + disc);
    }
  }
  // U at w x h and V at w x h x 5 / 4, as the encoder reads them.
  const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
  // With odd sides the planes leave gaps but never overlap. For 641 x 481, each has 320 x 240 =
  // 76,800 samples: U ends at 385,121, V starts at 385,401 and ends at 462,201, inside the 462,481
  // bytes allocated.
  for (size_t i = 0; i < chroma; ++i) {
    p[w * h + i] = static_cast<uint8_t>(100 + (i % (w / 2)) * 40 / (w / 2));
    p[static_cast<size_t>(w) * h * 5 / 4 + i] =
        static_cast<uint8_t>(160 - (i / (w / 2)) * 40 / (h / 2));
  }
  return p;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double(a[i]) - b[i]) * (a[i] - b[i]);
  // Identical inputs would divide by zero, so they score a fixed 99. The 36 dB the round-trip test
  // asks for is a mean squared error of about 16, or roughly 4 levels per sample.
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * n / sum);
}

// Encodes `picture` in place with our encoder; the JPEG bytes.
Bytes Encode(Bytes picture, uint32_t w, uint32_t h) {
  JpegEncoder encoder;
  ImageBuffer image;
  image.width = w;
  image.height = h;
  image.buffer = picture.data();
  // The size field works both ways: it goes in as the capacity of the buffer and, on success,
  // comes back as the length of the JPEG that replaced the pixels. The picture is passed by value,
  // so the caller's source survives for comparison.
  image.size = static_cast<uint32_t>(picture.size());
  // A refusal becomes an empty vector, which is why callers check the result before decoding it.
  if (encoder.EncodeYuv(image) != oxe_engine::kJpegOk) return {};
  return Bytes(picture.begin(), picture.begin() + image.size);
}

// A JPEG of `w` x `h` from TurboJPEG with its sampling and flags, made from
// an RGB picture of gentle colours (or CMYK for 4 components).
Bytes TurboJpeg(uint32_t w, uint32_t h, int sampling, int flags, int pixelFormat = TJPF_RGB) {
  const int channels = tjPixelSize[pixelFormat];
  Bytes pixels(static_cast<size_t>(w) * h * channels);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      for (int c = 0; c < channels; ++c) {
        // Some values pass 255 and wrap: at x = 63, y = 31, c = 2 the sum is 280, stored as 24.
        // The sampling test is unaffected, because it compares two decodes of the same JPEG and
        // not the decode with these pixels.
        pixels[(y * w + x) * channels + c] = static_cast<uint8_t>(60 + x * (c + 1) + y * (3 - c));
      }
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The pitch of 0 means tightly packed rows. As out starts null, TurboJPEG allocates the stream
  // itself, so the bytes are copied out before tjFree releases them.
  const int status = tjCompress2(handle, pixels.data(), static_cast<int>(w), 0, static_cast<int>(h),
                                 pixelFormat, &out, &size, sampling, 90, flags);
  Bytes jpeg;
  if (status == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// TurboJPEG's own planes of a JPEG (the reference decode).
bool ReferencePlanes(const Bytes& jpeg, int w, int h, int sampling, Bytes planes[3],
                     int strides[3]) {
  tjhandle handle = tjInitDecompress();
  unsigned char* out[3];
  for (int c = 0; c < 3; ++c) {
    // Strides equal the plane widths, so rows have no padding. For a 64 x 32 picture the chroma
    // planes are 64 x 32 in 4:4:4, 32 x 32 in 4:2:2 and 32 x 16 in 4:2:0.
    strides[c] = tjPlaneWidth(c, w, sampling);
    planes[c].assign(static_cast<size_t>(strides[c]) * tjPlaneHeight(c, h, sampling), 0);
    out[c] = planes[c].data();
  }
  // Decoding to planes skips chroma upsampling and colour conversion, so the samples can be
  // compared exactly with the decoder's output.
  const int status = tjDecompressToYUVPlanes(handle, jpeg.data(), jpeg.size(), out, w, strides,
                                             h, 0);
  tjDestroy(handle);
  return status == 0;
}

int32_t Decode(const Bytes& jpeg, ImageBuffer* picture) {
  // The decoder is gone when this returns, while the picture's buffer lives on; the caller
  // releases it with CodecAlignedFree.
  JpegDecoder decoder;
  EncodedImage encoded(const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                       static_cast<uint32_t>(jpeg.size()));
  encoded._timeStamp = 90000;
  return decoder.Decode(encoded, *picture);
}

TEST(JpegCodec, EncodesI420AndDecodesItBack) {
  const uint32_t w = 640, h = 480;
  const Bytes source = MakePicture(w, h);
  const Bytes jpeg = Encode(source, w, h);
  ASSERT_GT(jpeg.size(), 2u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8) << "a JPEG starts with the start-of-image marker";
  ImageBuffer picture;
  ASSERT_EQ(Decode(jpeg, &picture), oxe_engine::kJpegOk);
  EXPECT_EQ(picture.width, w);
  EXPECT_EQ(picture.height, h);
  EXPECT_EQ(picture.length, w * h * 3 / 2);
  EXPECT_EQ(picture.timeStamp, 90000);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(picture.buffer) % 16, 0u) << "16-byte aligned";
  EXPECT_GT(Psnr(picture.buffer, source.data(), w * h), 36.0);
  // U and V lie back to back after the luma, so one run of w * h / 2 bytes covers both.
  EXPECT_GT(Psnr(picture.buffer + w * h, source.data() + w * h, w * h / 2), 36.0);
  CodecAlignedFree(picture.buffer);
}

TEST(JpegCodec, OddSidesRoundUpToEven) {
  const Bytes jpeg = Encode(MakePicture(641, 481), 641, 481);
  ASSERT_FALSE(jpeg.empty());
  ImageBuffer picture;
  ASSERT_EQ(Decode(jpeg, &picture), oxe_engine::kJpegOk);
  EXPECT_EQ(picture.width, 642u);
  EXPECT_EQ(picture.height, 482u);
  // 642 x 482 x 3 / 2 = 464,166: the length follows the rounded-up sides, not the 641 x 481 that
  // was encoded.
  EXPECT_EQ(picture.length, 464166u);
  CodecAlignedFree(picture.buffer);
}

TEST(JpegCodec, OtherSamplingsBecomeI420ByAveraging) {
  const int w = 64, h = 32;
  struct Case {
    const char* name;
    int sampling;
  };
  const Case cases[] = {{"4:4:4", TJSAMP_444}, {"4:2:2", TJSAMP_422}, {"4:2:0", TJSAMP_420}};
  for (const Case& c : cases) {
    const Bytes jpeg = TurboJpeg(w, h, c.sampling, 0);
    Bytes ref[3];
    int strides[3];
    ASSERT_TRUE(ReferencePlanes(jpeg, w, h, c.sampling, ref, strides)) << c.name;
    ImageBuffer picture;
    ASSERT_EQ(Decode(jpeg, &picture), oxe_engine::kJpegOk) << c.name;
    ASSERT_EQ(picture.length, static_cast<uint32_t>(w * h * 3 / 2));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // No tolerance is allowed, so the decoder's inverse transform must round exactly as
        // TurboJPEG's does.
        ASSERT_EQ(picture.buffer[y * w + x], ref[0][y * strides[0] + x]) << c.name << " luma";
      }
    }
    for (int p = 1; p < 3; ++p) {
      // For 64 x 32, U starts at byte 2,048 and V 512 bytes later, at 2,560.
      const uint8_t* plane = picture.buffer + w * h + (p - 1) * (w / 2) * (h / 2);
      const Bytes& r = ref[p];
      const int s = strides[p];
      for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
          // This value stands for 4:2:0, whose chroma already has the output size and must pass
          // through unchanged.
          int expected = r[y * s + x];
          if (c.sampling == TJSAMP_444) {
            // Each 2 x 2 block is averaged to the nearest value, with halves going up: 100, 101,
            // 101, 100 gives (402 + 2) >> 2 = 101.
            expected = (r[2 * y * s + 2 * x] + r[2 * y * s + 2 * x + 1] +
                        r[(2 * y + 1) * s + 2 * x] + r[(2 * y + 1) * s + 2 * x + 1] + 2) >> 2;
          } else if (c.sampling == TJSAMP_422) {
            // 4:2:2 chroma is already at half width, so only vertical pairs are averaged: 100 and
            // 101 give 202 >> 1 = 101.
            expected = (r[2 * y * s + x] + r[(2 * y + 1) * s + x] + 1) >> 1;
          }
          ASSERT_EQ(plane[y * (w / 2) + x], expected) << c.name << " plane " << p << " at " << x
                                                      << "," << y;
        }
      }
    }
    CodecAlignedFree(picture.buffer);
  }
}

TEST(JpegCodec, UnsupportedPicturesLeaveTheOutputAlone) {
  struct Case {
    const char* name;
    Bytes jpeg;
  };
  const Case cases[] = {
      {"progressive", TurboJpeg(64, 32, TJSAMP_420, TJFLAG_PROGRESSIVE)},
      {"four components", TurboJpeg(64, 32, TJSAMP_444, 0, TJPF_CMYK)},
      {"one component", TurboJpeg(64, 32, TJSAMP_GRAY, 0)},
      {"chroma at half height only", TurboJpeg(64, 32, TJSAMP_440, 0)},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.jpeg.empty()) << c.name;
    // The block comes from the codec allocator because the decoder may replace a picture's buffer.
    // Its 64 bytes are far below the 3,072 a 64 x 32 I420 picture needs, so allocating output
    // before refusing the stream would show up as a changed pointer.
    uint8_t* kept = static_cast<uint8_t*>(oxe_engine::CodecAlignedMalloc(64));
    ImageBuffer picture;
    picture.buffer = kept;
    picture.size = 64;
    // A marker value that matches none of the encoded widths, so an early write of the dimensions
    // is noticed.
    picture.width = 7;
    EXPECT_EQ(Decode(c.jpeg, &picture), oxe_engine::kJpegUnsupported) << c.name;
    EXPECT_EQ(picture.buffer, kept) << c.name;
    EXPECT_EQ(picture.width, 7u) << c.name;
    CodecAlignedFree(picture.buffer);
  }
}

TEST(JpegCodec, DamagedStreamsFailWithoutReadingPastThem) {
  const Bytes jpeg = Encode(MakePicture(96, 64), 96, 64);
  ASSERT_FALSE(jpeg.empty());
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes garbage(200);
  // The first two bytes are 0 and 37, so the start-of-image marker is absent.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37);
  const Case cases[] = {
      {"cut after the header", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)},
      {"cut inside the header", Bytes(jpeg.begin(), jpeg.begin() + 40)},
      {"not a JPEG", garbage},
      {"start marker only", Bytes{0xFF, 0xD8}},
  };
  for (const Case& c : cases) {
    // A copy of exactly the given length, so AddressSanitizer sees any read
    // beyond it.
    ImageBuffer picture;
    EXPECT_EQ(Decode(c.bytes, &picture), oxe_engine::kJpegError) << c.name;
    CodecAlignedFree(picture.buffer);
  }
  ImageBuffer picture;
  JpegDecoder decoder;
  EXPECT_EQ(decoder.Decode(EncodedImage(), picture), oxe_engine::kJpegError) << "no data";
}

TEST(JpegCodec, EncoderRefusesWhatCannotBeEncodedOrDoesNotFit) {
  Bytes picture = MakePicture(64, 48);
  struct Case {
    const char* name;
    uint32_t w, h, size;
    bool buffer;
  };
  // A 64 x 48 picture takes 64 x 48 x 3 / 2 = 4,608 bytes. Each case spoils one condition and
  // keeps the others valid; the last is a single byte short.
  const Case cases[] = {
      {"no buffer", 64, 48, 4608, false},
      {"zero capacity", 64, 48, 0, true},
      {"zero width", 0, 48, 4608, true},
      {"zero height", 64, 0, 4608, true},
      {"capacity below the picture", 64, 48, 4607, true},
  };
  JpegEncoder encoder;
  EXPECT_STREQ(encoder.FileName(), "Snapshot.jpg");
  for (const Case& c : cases) {
    ImageBuffer image;
    image.width = c.w;
    image.height = c.h;
    image.buffer = c.buffer ? picture.data() : nullptr;
    image.size = c.size;
    EXPECT_EQ(encoder.EncodeYuv(image), oxe_engine::kJpegError) << c.name;
  }
  // Noise of 16 x 16 codes to more bytes than the picture had: refused, and
  // the buffer is left as it was.
  Bytes noise(16 * 16 * 3 / 2);
  uint32_t state = 12345;
  for (uint8_t& b : noise) {
    // The fixed seed and the wrapping 32-bit arithmetic give the same noise on every run, so the
    // stream's size does not vary.
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  const Bytes before = noise;
  ImageBuffer image;
  image.width = 16;
  image.height = 16;
  image.buffer = noise.data();
  image.size = static_cast<uint32_t>(noise.size());
  EXPECT_EQ(encoder.EncodeYuv(image), oxe_engine::kJpegError);
  EXPECT_EQ(noise, before) << "nothing may be written when the stream does not fit";
  // The size must still be the 384-byte capacity, since on success this field would hold the
  // stream length.
  EXPECT_EQ(image.size, before.size());
}

TEST(JpegCodec, DecoderReusesALargeEnoughPicture) {
  const Bytes jpeg = Encode(MakePicture(64, 48), 64, 48);
  JpegDecoder decoder;
  EncodedImage encoded(const_cast<uint8_t*>(jpeg.data()), static_cast<uint32_t>(jpeg.size()),
                       static_cast<uint32_t>(jpeg.size()));
  ImageBuffer picture;
  ASSERT_EQ(decoder.Decode(encoded, picture), oxe_engine::kJpegOk);
  uint8_t* first = picture.buffer;
  ASSERT_EQ(decoder.Decode(encoded, picture), oxe_engine::kJpegOk);
  // The second decode needs the same 4,608 bytes, so it must write into the first block. With one
  // block shared by both decodes, a single free at the end is enough.
  EXPECT_EQ(picture.buffer, first) << "a block that is large enough is kept";
  CodecAlignedFree(picture.buffer);
}

}  // namespace
}  // namespace jpeg_test
