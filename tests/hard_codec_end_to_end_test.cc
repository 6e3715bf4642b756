// The hardware codec wrappers end to end over the codec stand-in's software
// backend (the project's own coders behind the session interface), on a
// generated 720p Y4M clip: the H.264 encoder path and back through the
// decoder path, the decoder's pictures against the software decoder
// wrapper's, the H.265 encoder path into the project's H.265 decoder, the
// picture conversions and JPEG on the same clip, and the per-frame paths'
// allocations after warm-up.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/serial_queue.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"
#include "video_engine/video_coding/codecs/h265/h265_hard_encoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"
#include "video_engine/video_coding/codecs/tests/hard_codec_test_support.h"

namespace hard_codec_end_to_end_test {
namespace {

namespace hw = platform::codec;
using Bytes = std::vector<uint8_t>;
using hard_codec_testing::EncodedCollector;
using hard_codec_testing::EncodedFrame;
using hard_codec_testing::HardSettings;
using hard_codec_testing::MakeRaw;

// GeneratedClip checks the file header against the literal text "W1280 H720", so a change to kW or
// kH without a change there gives an empty clip and fails the tests that use it.
constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;
// Two seconds of video. Clip() keeps all of it in memory: 1,382,400 bytes a picture, about 83 MB
// in total.
constexpr int kFrames = 60;
// 90000 / 30 = 3000, so frame i carries the timestamp i * 3000 and the tests can recognise a frame
// by it.
constexpr uint32_t kTicks = 3000;  // 90 kHz at 30 frames per second

// Frame `index` of a moving scene: soft waves, a drifting disc and a bright
// block whose place encodes the frame number. Smooth enough that a 720p
// stream at 1.5 Mbit/s keeps it well.
Bytes ScenePicture(uint32_t w, uint32_t h, int index) {
  // I420 without row padding: w * h luma samples, then a quarter of that for U and again for V.
  // Both dimensions have to be even. 320x240 gives 76800 + 19200 + 19200 = 115200 bytes.
  Bytes p(static_cast<size_t>(w) * h * 3 / 2);
  const double t = index * 0.15;
  // The centre stays between 0.1 and 0.5 of the width and 0.3 and 0.7 of the height. The radius
  // below is in pixels, so the disc fills far more of a 320x240 picture than of a 720p one.
  const double cx = w * (0.3 + 0.2 * std::sin(t)), cy = h * (0.5 + 0.2 * std::cos(t * 0.7));
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      double v = 110 + 50 * std::sin(x / 90.0 + t) * std::cos(y / 70.0 - t * 0.5);
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy < 120.0 * 120.0) v += 60;
      // Column index % 20 of 64 pixels each, which spans exactly 1280. Frame 23 lights x from 192
      // to 255. A picture 320 wide has only columns 0 to 4, so frames 5 to 19 show no block there.
      if (x / 64 == static_cast<uint32_t>(index % 20) && y < 48) v = 235;
      // With the present constants v stays between 60 and 235. The clamp matters once they change,
      // because converting an out-of-range double to uint8_t is undefined.
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  uint8_t* u = p.data() + static_cast<size_t>(w) * h;
  uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
  for (uint32_t y = 0; y < h / 2; ++y) {
    for (uint32_t x = 0; x < w / 2; ++x) {
      // U varies only with x (70 to 130) and V only with y (120 to 180), so swapped or turned
      // chroma planes differ visibly from the source.
      u[y * (w / 2) + x] = static_cast<uint8_t>(100 + 30 * std::sin(x / 60.0 + t));
      v[y * (w / 2) + x] = static_cast<uint8_t>(150 - 30 * std::cos(y / 50.0 - t));
    }
  }
  return p;
}

// Writes the clip as a Y4M file and reads it back, frame by frame.
std::vector<Bytes> GeneratedClip(const rtc_testing::TempDir& dir) {
  const std::string path = dir.File("clip.y4m");
  {
    // The enclosing block closes the stream, which flushes the last picture to disk before the
    // same path is opened for reading.
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W" << kW << " H" << kH << " F30:1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < kFrames; ++i) {
      const Bytes picture = ScenePicture(kW, kH, i);
      out << "FRAME\n";
      out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    }
  }
  std::vector<Bytes> frames;
  std::ifstream in(path, std::ios::binary);
  std::string header;
  std::getline(in, header);
  // rfind with position 0 matches only at the start of the line. Another header returns no frames,
  // which callers notice by the clip's size.
  if (header.rfind("YUV4MPEG2 W1280 H720", 0) != 0) return frames;
  std::string marker;
  // getline eats the newline and nothing more, so the samples start at the next byte. They are
  // then read by count, since a sample may itself have the value of a newline.
  while (std::getline(in, marker) && marker == "FRAME") {
    Bytes picture(static_cast<size_t>(kW) * kH * 3 / 2);
    // A picture cut short is dropped, not kept half filled, so the clip comes out shorter than
    // kFrames.
    if (!in.read(reinterpret_cast<char*>(picture.data()), static_cast<std::streamsize>(picture.size()))) break;
    frames.push_back(std::move(picture));
  }
  return frames;
}

// Built on first use and shared by the tests of this process, so it is const: a test that needs a
// writable picture copies it. The temporary directory lives until the frames have been read back.
const std::vector<Bytes>& Clip() {
  static const std::vector<Bytes> clip = [] {
    rtc_testing::TempDir dir("hard_codec_clip");
    return GeneratedClip(dir);
  }();
  return clip;
}

// Peak signal-to-noise ratio over n samples in dB, the same whichever picture comes first. Samples
// that are all off by 4 have a mean square error of 16, giving 10 * log10(65025 / 16), about 36.1.
// Equal pictures would divide by zero, so they score 99, which also keeps a mean over frames
// finite.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

// Collects what a decoder delivers. With keep set, pictures[i] and timeStamps[i] belong to the
// same callback; with keep off, pictures stays empty so that the copies do not count in the
// allocation tests.
class KeepingDecoded : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage& image, int32_t) override {
    ++count;
    // Copies the picture, so it can still be compared after the callback has returned. The length
    // assumes I420 with no padding between rows.
    if (keep) pictures.emplace_back(image.buffer, image.buffer + image.width * image.height * 3 / 2);
    // Recorded even when keep is off. This vector can therefore grow during a measured run unless
    // the test reserves room first.
    timeStamps.push_back(image._timeStamp);
    return 0;
  }
  bool keep = true;
  int count = 0;
  std::vector<Bytes> pictures;
  std::vector<uint32_t> timeStamps;
};

// The image is built from a pointer into frame.bytes, so callers keep the frame alive and
// unresized until Decode has returned.
oxe_engine::EncodedImage ImageOf(EncodedFrame& frame) {
  oxe_engine::EncodedImage image(frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()),
                                 static_cast<uint32_t>(frame.bytes.size()));
  image._frameType = frame.frameType;
  image._timeStamp = frame.timeStamp;
  image._completeFrame = true;
  return image;
}

// Puts the software backend behind the hardware sessions before each test. A failed assertion in
// SetUp keeps the test body from running, so no test goes on without a backend.
class SoftwareBackendTest : public hard_codec_testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    oxe_engine::InstallHardCodecSoftwareBackend();
    ASSERT_EQ(hw::HwCodecSetBackend(hw::kHwBackendSoftware), hw::kHwStatusOk);
  }
};

// Uses no fixture, because SoftwareBackendTest would already have chosen a backend before the
// first probe.
TEST(SoftwareBackendChoice, ProbesSeeHardwareOnlyOnceABackendIsChosen) {
  // Clears a choice left by an earlier test in the same process; without it the first create could
  // succeed.
  hw::HwCodecReset();
  hw::HwCompressionSession* session = nullptr;
  EXPECT_EQ(hw::HwCompressionSessionCreate(640, 480, hw::kHwCodecH264, &session),
            hw::kHwStatusNoHardware) << "no backend chosen: no hardware";
  oxe_engine::InstallHardCodecSoftwareBackend();
  ASSERT_EQ(hw::HwCodecSetBackend(hw::kHwBackendSoftware), hw::kHwStatusOk);
  ASSERT_EQ(hw::HwCompressionSessionCreate(640, 480, hw::kHwCodecH264, &session), hw::kHwStatusOk);
  hw::HwCompressionSessionRelease(session);
  // Leaves no backend chosen, so the outcome of later tests does not depend on this one having
  // run.
  hw::HwCodecReset();
}

TEST_F(SoftwareBackendTest, H264ClipThroughBothHardwarePathsKeepsOrderAndQuality) {
  const std::vector<Bytes>& clip = Clip();
  ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames)) << "the Y4M clip did not read back";
  EncodedCollector encoded;
  oxe_engine::H264_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&encoded);
  const oxe_engine::VideoCodec settings =
      HardSettings(oxe_engine::kVideoCodecH264Hard, kW, kH, 1500, 30);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  for (int i = 0; i < kFrames; ++i) {
    // A private copy, because the clip is shared and const while MakeRaw is handed a picture of
    // the test's own.
    Bytes picture = clip[i];
    oxe_engine::RawImage image = MakeRaw(picture, kW, kH, i * kTicks);
    // A delta frame is requested even for the first picture. The check on stream[0] below shows
    // that the encoder makes it a key frame by itself.
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.Encode(image, nullptr, &frameType, 0), 0) << "frame " << i;
  }
  // Encode may return before its output reaches the collector, so the frames are read only after
  // all of them have arrived.
  ASSERT_TRUE(encoded.WaitFor(kFrames));
  std::vector<EncodedFrame> stream = encoded.Frames();
  ASSERT_EQ(stream.size(), static_cast<size_t>(kFrames));
  size_t bytes = 0;
  for (int i = 0; i < kFrames; ++i) {
    // This also establishes that stream[i] was made from clip[i], which the PSNR comparison
    // further down relies on.
    ASSERT_EQ(stream[i].timeStamp, i * kTicks) << "frames left out of order";
    bytes += stream[i].bytes.size();
  }
  EXPECT_EQ(stream[0].frameType, oxe_engine::kCodecFrameKey);
  // Bytes to bits, times frames per second, over the frame count. 375,000 bytes in 60 frames are
  // 3,000,000 bits in two seconds, or 1500 kbit/s. The limit of 2250 is reached at 562,500 bytes.
  const double kbps = bytes * 8.0 * 30 / kFrames / 1000;
  EXPECT_LT(kbps, 1500 * 1.5) << "the stream ignores its bit rate";

  oxe_engine::H264_Applehard_Decoder_Channel hardDecoder;
  KeepingDecoded hardPictures;
  hardDecoder.RegisterDecodeCompleteCallback(&hardPictures);
  hardDecoder.InitDecode(&settings, 1);
  oxe_engine::H264Decoder softDecoder(5);
  KeepingDecoded softPictures;
  oxe_engine::VideoCodec softSettings = settings;
  softSettings.codecType = oxe_engine::kVideoCodecH264;
  ASSERT_EQ(softDecoder.InitDecode(&softSettings, 1), 0);
  softDecoder.RegisterDecodeCompleteCallback(&softPictures);
  double psnrSum = 0;
  for (int i = 0; i < kFrames; ++i) {
    // Both decoders get the same image in step, so a difference is reported at the first frame
    // where it appears and not only at the end.
    oxe_engine::EncodedImage image = ImageOf(stream[i]);
    ASSERT_EQ(hardDecoder.Decode(image, nullptr, false, nullptr, 0, 0), 0) << "frame " << i;
    oxe_engine::DecodedPictureSize size;
    ASSERT_EQ(softDecoder.Decode(image, &size, false, nullptr, 0, 0), 0) << "frame " << i;
    // The picture has to be there as soon as Decode returns. Being fatal, the check also guards
    // the indexing by i below.
    ASSERT_EQ(hardPictures.count, i + 1) << "frame " << i << " came out of the hardware path";
    ASSERT_EQ(hardPictures.timeStamps[i], i * kTicks);
    ASSERT_EQ(softPictures.count, i + 1);
    // Exact equality is a fair demand: H.264 fixes the decoded samples to the bit, so two decoders
    // of one stream may not differ even by rounding.
    EXPECT_TRUE(hardPictures.pictures[i] == softPictures.pictures[i])
        << "frame " << i << ": the hardware path's I420 differs from the software decoder's";
    psnrSum += Psnr(hardPictures.pictures[i].data(), clip[i].data(), clip[i].size());
  }
  // The mean runs over the samples of all three planes. A single frame may fall below 34 dB if the
  // others make up for it.
  EXPECT_GE(psnrSum / kFrames, 34.0) << "mean PSNR of the round trip";
}

TEST_F(SoftwareBackendTest, H265EncoderPathDecodesWithTheProjectsDecoder) {
  const uint32_t w = 320, h = 240;
  EncodedCollector encoded;
  oxe_engine::H265_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&encoded);
  const oxe_engine::VideoCodec settings = HardSettings(oxe_engine::kVideoCodecH265Hard, w, h, 800, 30);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  std::vector<Bytes> sources;
  for (int i = 0; i < 10; ++i) {
    // The sources stay for the comparison at the end. When this vector grows it moves its
    // elements, and a moved Bytes keeps its sample storage in place.
    sources.push_back(ScenePicture(w, h, i));
    oxe_engine::RawImage image = MakeRaw(sources.back(), w, h, i * kTicks);
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.Encode(image, nullptr, &frameType, 0), 0) << "frame " << i;
  }
  ASSERT_TRUE(encoded.WaitFor(10));
  std::vector<EncodedFrame> stream = encoded.Frames();
  // A start code and the first byte of an H.265 NAL header, which holds the type shifted left by
  // one: VPS is type 32, and 32 << 1 is 0x40.
  const Bytes vpsStart = {0, 0, 0, 1, 0x40};
  ASSERT_TRUE(std::equal(vpsStart.begin(), vpsStart.end(), stream[0].bytes.begin()))
      << "a key picture opens with 00 00 00 01 VPS";
  oxe_engine::H265SoftDecoder decoder(9);
  KeepingDecoded pictures;
  oxe_engine::VideoCodec decode = settings;
  decode.codecType = oxe_engine::kVideoCodecH265SoftDecode;
  ASSERT_EQ(decoder.InitDecode(&decode, 1), 0);
  decoder.RegisterDecodeCompleteCallback(&pictures);
  for (size_t i = 0; i < stream.size(); ++i) {
    oxe_engine::EncodedImage image = ImageOf(stream[i]);
    oxe_engine::DecodedPictureSize size;
    ASSERT_EQ(decoder.Decode(image, &size, false, nullptr, 0, 0), 0) << "picture " << i;
  }
  ASSERT_EQ(pictures.count, 10);
  for (int i = 0; i < 10; ++i) {
    // Compares w * h samples, so only luma counts here.
    EXPECT_GT(Psnr(pictures.pictures[i].data(), sources[i].data(), w * h), 30.0) << "picture " << i;
  }
}

TEST(PictureConversions, ClipKeepsOrderThroughRotationPackingAndJpeg) {
  const std::vector<Bytes>& clip = Clip();
  ASSERT_EQ(clip.size(), static_cast<size_t>(kFrames));
  const size_t luma = static_cast<size_t>(kW) * kH;
  // Bytes per pixel are 1.5 for NV12 and I420 and 2 for YUY2: 1,382,400 against 1,843,200. The
  // buffers are reused for every frame.
  Bytes nv12(luma * 3 / 2), rotated(nv12.size()), yuy2(luma * 2), packedBack(nv12.size());
  oxe_engine::JpegEncoder jpegEncoder;
  oxe_engine::JpegDecoder jpegDecoder;
  oxe_engine::ImageBuffer decoded;
  for (int i = 0; i < kFrames; ++i) {
    const Bytes& source = clip[i];
    // Test-side NV12 of the frame and its clockwise turn.
    std::memcpy(nv12.data(), source.data(), luma);
    // NV12 holds one plane of alternating U and V samples after luma, where I420 holds two
    // separate planes.
    for (size_t c = 0; c < luma / 4; ++c) {
      nv12[luma + 2 * c] = source[luma + c];
      nv12[luma + 2 * c + 1] = source[luma + luma / 4 + c];
    }
    // The turned picture is worked out here sample by sample, so the library's rotation is not
    // checked against itself.
    Bytes expected(nv12.size());
    for (int plane = 0; plane < 3; ++plane) {
      const uint32_t pw = plane == 0 ? kW : kW / 2, ph = plane == 0 ? kH : kH / 2;
      // Plane starts in I420: 0 for Y, 921,600 for U and 1,152,000 for V. A quarter turn changes
      // no plane's size, so they hold for source and result alike.
      const size_t base = plane == 0 ? 0 : luma + (plane == 2 ? luma / 4 : 0);
      for (uint32_t y = 0; y < ph; ++y) {
        // Clockwise: source column x becomes row x, and source row y becomes column ph - 1 - y in
        // rows of ph samples. The top left luma sample lands at offset 719, the end of the first
        // row, and the bottom left one at offset 0.
        for (uint32_t x = 0; x < pw; ++x) expected[base + static_cast<size_t>(x) * ph + (ph - 1 - y)] = source[base + static_cast<size_t>(y) * pw + x];
      }
    }
    // Converts and turns by 90 degrees in one call. The expected return value is the number of
    // bytes in the I420 result.
    ASSERT_EQ(oxe_engine::ConvertVideoTypeToI420(oxe_engine::kNV12, nv12.data(), kW, kH, rotated.data(), 0, 90,
                                                 static_cast<uint32_t>(nv12.size())),
              static_cast<int32_t>(nv12.size()));
    // The turned picture is kH wide and kW tall.
    ASSERT_EQ(oxe_engine::ConvertI420ToVideoType(oxe_engine::kYUY2, rotated.data(), kH, kW, yuy2.data()),
              static_cast<int32_t>(yuy2.size()));
    // YUY2 stores chroma for every row, I420 for every second one. The exact comparison that
    // follows requires the way there and back to lose nothing.
    ASSERT_EQ(oxe_engine::ConvertVideoTypeToI420(oxe_engine::kYUY2, yuy2.data(), kH, kW, packedBack.data(), 0, 0,
                                                 static_cast<uint32_t>(yuy2.size())),
              static_cast<int32_t>(packedBack.size()));
    ASSERT_TRUE(packedBack == expected) << "frame " << i << " is not its rotated source before JPEG";
    // The buffer serves both ways: it goes in as I420, and after EncodeYuv the JPEG stream is read
    // from it with the length in image.size.
    Bytes jpeg = packedBack;
    oxe_engine::ImageBuffer image;
    image.width = kH;
    image.height = kW;
    image.buffer = jpeg.data();
    image.size = static_cast<uint32_t>(jpeg.size());
    ASSERT_EQ(jpegEncoder.EncodeYuv(image), oxe_engine::kJpegOk) << "frame " << i;
    oxe_engine::EncodedImage stream(jpeg.data(), image.size, image.size);
    stream._timeStamp = i * kTicks;
    ASSERT_EQ(jpegDecoder.Decode(stream, decoded), oxe_engine::kJpegOk) << "frame " << i;
    ASSERT_EQ(decoded.timeStamp, i * kTicks) << "frames kept in order";
    // Checked first because Psnr reads expected.size() bytes from the decoded buffer.
    ASSERT_EQ(decoded.length, expected.size());
    EXPECT_GE(Psnr(decoded.buffer, expected.data(), expected.size()), 38.0) << "frame " << i;
  }
  // One ImageBuffer takes the output of every decode, so it is released once, after the loop.
  oxe_engine::CodecAlignedFree(decoded.buffer);
}

TEST_F(SoftwareBackendTest, PerFramePathsAllocateNothingAfterWarmUp) {
  const uint32_t w = 320, h = 240;
  EncodedCollector encoded;
  // Otherwise the collector's own copies of the stream would count as allocations of the encode
  // path.
  encoded.KeepCopies(false);
  oxe_engine::H264_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&encoded);
  const oxe_engine::VideoCodec settings = HardSettings(oxe_engine::kVideoCodecH264Hard, w, h, 600, 30);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  std::vector<Bytes> pictures;
  // Made ahead of time, since ScenePicture allocates and must stay out of the measured block.
  for (int i = 0; i < 16; ++i) pictures.push_back(ScenePicture(w, h, i));
  auto encode = [&](int i) {
    oxe_engine::RawImage image = MakeRaw(pictures[i % 16], w, h, i * kTicks);
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    return encoder.Encode(image, nullptr, &frameType, 0);
  };
  // Each picture's conversion finishes before the next picture, so as many
  // records and blocks are in flight during warm-up as later.
  platform::SerialQueue* conversions = encoder.DriverForTesting()->CallbackQueueForTesting();
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(encode(i), 0);
    platform::SerialQueueDrain(conversions);
  }
  {
    // Opened after eight warm-up frames, so buffers created on first use are not counted.
    rtc_testing::AllocScope scope;
    for (int i = 8; i < 16; ++i) {
      ASSERT_EQ(encode(i), 0);
      // Draining inside the scope brings the queued conversion work to an end before Count() is
      // read.
      platform::SerialQueueDrain(conversions);
    }
    EXPECT_EQ(scope.Count(), 0u) << "the encode path (hand-off, NV12 or I420 staging, the "
                                    "software coder, length-prefixed packing) allocated";
  }
  ASSERT_TRUE(encoded.WaitFor(16));

  // The decoder path, on a stream of the same pictures.
  EncodedCollector stream;
  // The first collector kept no copies, so a second encoder produces the stream for the decoder
  // half.
  oxe_engine::H264_Applehard_Encoder_Channel streamEncoder;
  streamEncoder.RegisterEncodeCompleteCallback(&stream);
  ASSERT_EQ(streamEncoder.InitEncode(&settings, 1, 1200), 0);
  for (int i = 0; i < 16; ++i) {
    oxe_engine::RawImage image = MakeRaw(pictures[i], w, h, i * kTicks);
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(streamEncoder.Encode(image, nullptr, &frameType, 0), 0);
  }
  ASSERT_TRUE(stream.WaitFor(16));
  std::vector<EncodedFrame> frames = stream.Frames();
  oxe_engine::H264_Applehard_Decoder_Channel decoder;
  KeepingDecoded decoded;
  decoded.keep = false;
  decoder.RegisterDecodeCompleteCallback(&decoded);
  // Warm-up: the whole stream once (every buffer reaches the largest frame's
  // size), then the stream again from its key frame.
  for (int i = 0; i < 16; ++i) ASSERT_EQ(decoder.Decode(ImageOf(frames[i]), nullptr, false, nullptr, 0, 0), 0);
  // Restarting at the key frame makes earlier references irrelevant. Stopping after frame 3 lets
  // the measured loop go on with frame 4, whose reference pictures are then the right ones.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(decoder.Decode(ImageOf(frames[i]), nullptr, false, nullptr, 0, 0), 0);
  // Twenty timestamps are stored by now and twelve follow; growth of the test's own vector would
  // be counted against the decoder.
  decoded.timeStamps.reserve(64);
  {
    rtc_testing::AllocScope scope;
    for (int i = 4; i < 16; ++i) {
      ASSERT_EQ(decoder.Decode(ImageOf(frames[i]), nullptr, false, nullptr, 0, 0), 0);
    }
    EXPECT_EQ(scope.Count(), 0u) << "the decode path (length-prefixed conversion, session, "
                                    "NV12 to I420) allocated";
  }
  // 16 + 4 warm-up frames and 12 measured ones: no frame was dropped to keep the count at zero.
  EXPECT_EQ(decoded.count, 32);
}

// A received key frame that decodes and then ends in a bare start code: the
// session fails the sample, and the picture its first units made goes back
// to the pool instead of leaking (the pool would stop recycling, and every
// later picture would be a fresh allocation).
TEST_F(SoftwareBackendTest, SamplesThatFailPartWayReturnTheirPicturesToThePool) {
  const uint32_t w = 320, h = 240;
  EncodedCollector stream;
  oxe_engine::H264_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&stream);
  const oxe_engine::VideoCodec settings = HardSettings(oxe_engine::kVideoCodecH264Hard, w, h, 600, 30);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  for (int i = 0; i < 2; ++i) {
    Bytes picture = ScenePicture(w, h, 3 + i);
    oxe_engine::RawImage image = MakeRaw(picture, w, h, i * kTicks);
    int32_t frameType = i == 0 ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.Encode(image, nullptr, &frameType, 0), 0);
  }
  ASSERT_TRUE(stream.WaitFor(2));
  EncodedFrame key = stream.Frames()[0];
  EncodedFrame good = stream.Frames()[1];
  // The damaged sample is the second picture of the stream, complete, with a start code and no
  // unit behind it. The slice therefore decodes before the fault is met.
  EncodedFrame damaged = good;
  damaged.bytes.insert(damaged.bytes.end(), {0, 0, 1});

  oxe_engine::H264_Applehard_Decoder_Channel decoder;
  KeepingDecoded decoded;
  decoded.keep = false;
  decoder.RegisterDecodeCompleteCallback(&decoded);
  ASSERT_EQ(decoder.Decode(ImageOf(key), nullptr, false, nullptr, 0, 0), 0);
  // One round is a damaged sample, whose result is left unchecked, and then the whole one, whose
  // result is returned and has to be 0.
  auto round = [&] {
    (void)decoder.Decode(ImageOf(damaged), nullptr, false, nullptr, 0, 0);
    return decoder.Decode(ImageOf(good), nullptr, false, nullptr, 0, 0);
  };
  // Warm-up; then twice the pool's size of damaged samples, each of which
  // would keep one of its pictures.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(round(), 0);
  // Taken after the warm-up so that the last check counts the eight measured rounds alone.
  const int before = decoded.count;
  decoded.timeStamps.reserve(64);
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(round(), 0);
    EXPECT_EQ(scope.Count(), 0u) << "a failed sample kept a picture: the pool made new ones";
  }
  // Eight rounds hold sixteen samples, so a count of 8 also shows that the damaged ones delivered
  // no picture.
  EXPECT_EQ(decoded.count - before, 8) << "every whole frame still decodes";
}

TEST_F(SoftwareBackendTest, Nv12PixelBuffersEncodeThroughTheSameSession) {
  namespace gfx = platform::graphics;
  const uint32_t w = 320, h = 240;
  EncodedCollector encoded;
  oxe_engine::H264_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&encoded);
  const oxe_engine::VideoCodec settings = HardSettings(oxe_engine::kVideoCodecH264Hard, w, h, 800, 30);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  std::vector<Bytes> sources;
  for (int i = 0; i < 6; ++i) {
    sources.push_back(ScenePicture(w, h, i));
    gfx::PixelBuffer* picture = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, w, h, nullptr);
    // The plane addresses are fetched and written only between this lock and the unlock below.
    ASSERT_EQ(gfx::PixelBufferLockBaseAddress(picture), gfx::kPixelBufferOk);
    uint8_t* y = gfx::PixelBufferGetBaseAddressOfPlane(picture, 0);
    uint8_t* uv = gfx::PixelBufferGetBaseAddressOfPlane(picture, 1);
    const uint32_t pitchY = gfx::PixelBufferGetBytesPerRowOfPlane(picture, 0);
    const uint32_t pitchUV = gfx::PixelBufferGetBytesPerRowOfPlane(picture, 1);
    const Bytes& src = sources.back();
    // Copied row by row, because the buffer's pitch may be larger than the width.
    for (uint32_t r = 0; r < h; ++r) std::memcpy(y + r * pitchY, src.data() + r * w, w);
    for (uint32_t r = 0; r < h / 2; ++r) {
      for (uint32_t c = 0; c < w / 2; ++c) {
        uv[r * pitchUV + 2 * c] = src[w * h + r * (w / 2) + c];
        // V starts after luma and U, at w * h * 5 / 4: 76800 * 5 / 4 = 96000 for this size.
        uv[r * pitchUV + 2 * c + 1] = src[w * h * 5 / 4 + r * (w / 2) + c];
      }
    }
    gfx::PixelBufferUnlockBaseAddress(picture);
    oxe_engine::PixelBufferFrame frame;
    frame.SetPixelBuffer(picture);
    // Drops the creator's reference before the frame is encoded, so from here on the picture
    // depends on the reference held by the frame.
    gfx::PixelBufferRelease(picture);
    frame.m_width = static_cast<int32_t>(w);
    frame.m_height = static_cast<int32_t>(h);
    frame.m_timeStamp = i * kTicks;
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.EncodePixelBuffer(frame, nullptr, &frameType, 0), 0) << "frame " << i;
  }
  ASSERT_TRUE(encoded.WaitFor(6));
  std::vector<EncodedFrame> stream = encoded.Frames();
  oxe_engine::H264_Applehard_Decoder_Channel decoder;
  KeepingDecoded pictures;
  decoder.RegisterDecodeCompleteCallback(&pictures);
  for (size_t i = 0; i < stream.size(); ++i) {
    ASSERT_EQ(decoder.Decode(ImageOf(stream[i]), nullptr, false, nullptr, 0, 0), 0) << "frame " << i;
  }
  ASSERT_EQ(pictures.count, 6);
  for (int i = 0; i < 6; ++i) {
    // The whole I420 picture is compared, so chroma written in the wrong order would lower the
    // result as well.
    EXPECT_GT(Psnr(pictures.pictures[i].data(), sources[i].data(), sources[i].size()), 30.0)
        << "frame " << i << ": NV12 input lost its picture";
  }
}

}  // namespace
}  // namespace hard_codec_end_to_end_test
