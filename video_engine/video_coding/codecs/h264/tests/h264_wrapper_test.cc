// The software H.264 wrappers end to end: pictures of a generated pattern go
// through H264Encoder (its worker thread) and come back through
// H264Decoder; plus the encoder's setters, its pool, and the decoder's
// answers to malformed or incomplete input.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include "platform/graphics/pixel_buffer.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/codecs/h264/tests/h264_test_pictures.h"

namespace h264_wrapper_test {
namespace {

using oxe_engine::DecodedPictureSize;
using oxe_engine::EncodedImage;
using oxe_engine::H264Decoder;
using oxe_engine::H264Encoder;
using oxe_engine::RawImage;
using oxe_engine::VideoCodec;

// An I420 picture of this size has 115200 bytes: 76800 of luma and 19200 for each of the two
// chroma planes.
constexpr uint32_t kW = 320;
constexpr uint32_t kH = 240;
constexpr uint32_t kTicks = 3000;  // 90 kHz ticks of a 30 fps frame

// Encodes `count` pattern frames through a fresh encoder wrapper.
std::vector<EncodedCopy> EncodeStream(uint32_t count, uint32_t width = kW, uint32_t height = kH,
                                      uint32_t kbps = 1500) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(static_cast<uint16_t>(width), static_cast<uint16_t>(height), kbps);
  EXPECT_EQ(encoder.InitEncode(&settings, 1, 1200), oxe_engine::OXE_VIDEO_CODEC_OK);
  for (uint32_t i = 0; i < count; ++i) {
    // The image only points into this vector, which ends with the loop pass. The wait at the end
    // of the pass keeps the pixels alive until the frame has come out.
    std::vector<uint8_t> picture = MakePattern(width, height, i);
    RawImage image = MakeRawImage(picture, width, height, i * kTicks);
    // Set anew for each frame, because Encode also writes to it: it reports a key frame that went
    // out before.
    int32_t type = oxe_engine::kCodecFrameDelta;
    EXPECT_EQ(encoder.Encode(image, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_OK);
    // One picture at a time, so none is dropped for a full pool.
    EXPECT_TRUE(callback.WaitFor(i + 1)) << "frame " << i << " never came out of the encoder";
  }
  // The callback is declared after the encoder and is therefore destroyed before it, so the
  // encoder is released while the callback still exists.
  encoder.Release();
  return callback.Frames();
}

// The same short stream for every decoder test.
const std::vector<EncodedCopy>& SharedStream() {
  // Encoded once for the whole test program. The decoder tests use frames 0 to 5, and SetUp checks
  // that all six are there.
  static const std::vector<EncodedCopy> stream = EncodeStream(6);
  return stream;
}

// Gives the buffer size and the payload length the same value. The test for malformed input builds
// its images by hand, because there the two have to differ.
EncodedImage ImageOf(EncodedCopy& frame, bool complete = true) {
  EncodedImage image(frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()),
                     static_cast<uint32_t>(frame.bytes.size()));
  image._frameType = frame.frameType;
  image._timeStamp = frame.timeStamp;
  image._completeFrame = complete;
  return image;
}

class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VideoCodec settings = H264Settings(kW, kH);
    ASSERT_EQ(decoder_.InitDecode(&settings, 1), oxe_engine::OXE_VIDEO_CODEC_OK);
    decoder_.RegisterDecodeCompleteCallback(&decoded_);
    // A copy for each test: the shared stream is const, while ImageOf needs bytes it can hand out
    // through a mutable pointer.
    stream_ = SharedStream();
    ASSERT_GE(stream_.size(), 6u);
  }
  // Supplies the arguments that most tests do not care about. Without a `size` the reported
  // picture size goes to a local that is thrown away.
  int32_t Decode(EncodedImage image, DecodedPictureSize* size = nullptr, int32_t drop = 0) {
    DecodedPictureSize ignored;
    return decoder_.Decode(image, size != nullptr ? size : &ignored, false, nullptr, 0, drop);
  }

  H264Decoder decoder_{7};
  KeepingDecodedCallback decoded_;
  std::vector<EncodedCopy> stream_;
};

TEST(H264ClosedLoop, PatternSurvivesEncoderAndDecoderAboveQualityBound) {
  std::vector<EncodedCopy> stream = EncodeStream(10);
  ASSERT_EQ(stream.size(), 10u);
  EXPECT_EQ(stream[0].frameType, oxe_engine::kCodecFrameKey) << "a stream must open with a key frame";
  H264Decoder decoder(1);
  KeepingDecodedCallback decoded;
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(decoder.InitDecode(&settings, 1), 0);
  decoder.RegisterDecodeCompleteCallback(&decoded);
  for (uint32_t i = 0; i < stream.size(); ++i) {
    EncodedImage image = ImageOf(stream[i]);
    DecodedPictureSize size;
    ASSERT_EQ(decoder.Decode(image, &size, false, nullptr, 0, 0), 0) << "frame " << i;
    // Each frame must deliver its picture within its own call, so `decoded.last` can be compared
    // with source frame i right away.
    ASSERT_EQ(decoded.count, static_cast<int>(i + 1)) << "frame " << i << " delivered no picture";
    EXPECT_EQ(size.width, kW);
    EXPECT_EQ(size.height, kH);
    EXPECT_EQ(size.bytes, kW * kH * 3 / 2);
    EXPECT_EQ(decoded.record._timeStamp, i * kTicks) << "picture carries its frame's time stamp";
    std::vector<uint8_t> source = MakePattern(kW, kH, i);
    // Compares the first kW * kH bytes of both packed pictures, which are their luma planes. The
    // bound of 30 dB corresponds to a mean squared error of about 65, or 8 grey levels: 10 *
    // log10(65025 / 65) is 30.
    const double psnr = LumaPsnr(source.data(), decoded.last.data(), kW, kH);
    EXPECT_GT(psnr, 30.0) << "frame " << i << " decoded far from its source";
  }
}

TEST(H264EncoderWrapper, KeyFrameRequestsMakeIdrFrames) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  std::vector<int32_t> reportedBack;
  for (uint32_t i = 0; i < 6; ++i) {
    // The first way to ask: the callback answers true to IsKeyFrameNeeded once and then clears the
    // wish, so frame 3 is a delta frame again.
    if (i == 2) callback.RequestKeyFrame();
    std::vector<uint8_t> picture = MakePattern(kW, kH, i);
    RawImage image = MakeRawImage(picture, kW, kH, i * kTicks);
    // The second way to ask: the frame type handed in with the picture.
    int32_t type = i == 4 ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
    // Taken after the call, when `type` holds what Encode reported and no longer what was asked.
    reportedBack.push_back(type);
    // Puts the delivery of frame i before the call for frame i + 1, so the reports checked below
    // belong to fixed indices.
    ASSERT_TRUE(callback.WaitFor(i + 1));
  }
  std::vector<EncodedCopy> frames = callback.Frames();
  // Key frames are expected at 0 as the start of the stream, at 2 from the callback and at 4 from
  // the type argument.
  const bool expectKey[] = {true, false, true, false, true, false};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].frameType == oxe_engine::kCodecFrameKey, expectKey[i])
        << "frame " << i << " type " << frames[i].frameType;
  }
  // The frame after a key frame went out tells its caller so.
  EXPECT_EQ(reportedBack[1], oxe_engine::kCodecFrameKey);
  // Entry 4 is not checked, because that call passed the key type in itself and its value would
  // prove nothing.
  EXPECT_EQ(reportedBack[3], oxe_engine::kCodecFrameKey);
  EXPECT_NE(reportedBack[2], oxe_engine::kCodecFrameKey) << "a request is not a report";
}

TEST(H264EncoderWrapper, NewPictureSizeMakesNextOutputIdr) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  // The maximum is set apart from the starting size. H264Settings makes them equal, and here the
  // picture size changes while the encoder runs.
  settings.codecSpecific.H264.usMaxWidth = 640;
  settings.codecSpecific.H264.usMaxHeight = 480;
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  // Two pictures of each size: frame 1 shows that a second picture of the same size is no key
  // frame, so the key frame at 2 comes from the new size.
  const uint32_t sizes[][2] = {{kW, kH}, {kW, kH}, {160, 128}, {160, 128}};
  for (uint32_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> picture = MakePattern(sizes[i][0], sizes[i][1], i);
    RawImage image = MakeRawImage(picture, sizes[i][0], sizes[i][1], i * kTicks);
    int32_t type = oxe_engine::kCodecFrameDelta;
    ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
    ASSERT_TRUE(callback.WaitFor(i + 1));
  }
  std::vector<EncodedCopy> frames = callback.Frames();
  EXPECT_NE(frames[1].frameType, oxe_engine::kCodecFrameKey);
  EXPECT_EQ(frames[2].frameType, oxe_engine::kCodecFrameKey) << "size change must restart with IDR";
  EXPECT_EQ(frames[2].width, 160u);
  EXPECT_EQ(frames[2].height, 128u);
}

TEST(H264EncoderWrapper, FullPoolDropsPictureWithoutError) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  callback.SetGate(false);  // the worker stops inside the first delivery
  std::vector<uint8_t> picture = MakePattern(kW, kH, 0);
  RawImage image = MakeRawImage(picture, kW, kH, 0);
  int32_t type = oxe_engine::kCodecFrameDelta;
  ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
  // The worker took the first picture off the queue once it is held inside
  // its delivery.
  ASSERT_TRUE(callback.WaitEntered(1)) << "the first picture never reached the callback";
  // The queue is empty, yet the first picture still occupies its pool buffer, because its delivery
  // has not returned.
  ASSERT_EQ(encoder.PendingPictures(), 0);
  ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);  // the second buffer
  EXPECT_EQ(encoder.Encode(image, nullptr, &type, 0), 0) << "a full pool answers 0";
  // The result alone cannot show the drop, since a queued picture answers 0 as well. The number of
  // waiting pictures can: it stays at the one from the call before.
  EXPECT_EQ(encoder.PendingPictures(), 1) << "the third picture must not be queued";
  callback.SetGate(true);
  ASSERT_TRUE(callback.WaitFor(2));
  encoder.Release();
  // WaitFor(2) is also content with three frames, so the exact number is checked here, after the
  // release.
  EXPECT_EQ(callback.Count(), 2u) << "the dropped picture reached the encoder";
}

// The callback works on the encoder from inside the delivery of the first
// frame: it changes the rate and the key-frame period, asks for a key frame
// by handing in the next picture, and takes the application's lock, which
// another thread holds while changing the rate too.
TEST(H264EncoderWrapper, CallbackMayWorkOnTheEncoderFromInsideTheDelivery) {
  class Reentering : public CollectingCallback {
   public:
    int32_t Encoded(const EncodedImage& image, const oxe_engine::CodecSpecificInfo* info,
                    const oxe_engine::RTPFragmentationHeader* f) override {
      // Limits this work to the first delivery. The picture handed in below causes a second
      // delivery, which would otherwise hand in another one, and so on.
      if (++deliveries == 1) {
        // Lets the other thread start its rate change, which now runs while this delivery is still
        // going on.
        entered.Open();
        // The other thread holds this lock until its own SetRates has returned. If that call
        // waited for the delivery to end, each side would wait for the other; the bounded lock
        // turns such a standstill into a failed check.
        if (appLock.LockWithin()) appLock.Unlock();
        // The other thread opens `othersDone` before it gives up the lock, so after a successful
        // lock the latch must be open.
        othersDoneBeforeLock = othersDone.IsOpen();
        // Comes after the other thread's 700, so the 600 found at the end shows that this later
        // call took effect.
        results[0] = encoder->SetRates(600, 15);
        results[1] = encoder->SetKeyFramePeriod(30);
        RawImage raw = MakeRawImage(next, kW, kH, 7 * kTicks);
        int32_t type = oxe_engine::kCodecFrameKey;
        results[2] = encoder->Encode(raw, nullptr, &type, 0);
      }
      return CollectingCallback::Encoded(image, info, f);
    }
    H264Encoder* encoder = nullptr;
    // The picture is a member, because the image made from it only points to its pixels and they
    // must outlast the delivery.
    std::vector<uint8_t> next = MakePattern(kW, kH, 7);
    engine_test_waits::BoundedLock appLock;
    engine_test_waits::Latch entered;
    engine_test_waits::Latch othersDone;
    bool othersDoneBeforeLock = false;
    int deliveries = 0;
    // Preset to a value that none of the checks accepts, so a call that was never made cannot pass
    // as a success.
    int32_t results[3] = {-100, -100, -100};
  } callback;
  H264Encoder encoder(1);
  callback.encoder = &encoder;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH, 1500);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  engine_test_waits::Latch holding;
  std::thread other([&]() {
    engine_test_waits::BoundedLock::Hold hold(callback.appLock);
    holding.Open();
    EXPECT_TRUE(callback.entered.Wait());
    EXPECT_EQ(encoder.SetRates(700, 30), 0);
    callback.othersDone.Open();
  });
  // The first picture goes in only after the other thread has the lock, so the callback is sure to
  // find it taken.
  ASSERT_TRUE(holding.Wait());
  std::vector<uint8_t> picture = MakePattern(kW, kH, 0);
  RawImage image = MakeRawImage(picture, kW, kH, 0);
  int32_t type = oxe_engine::kCodecFrameDelta;
  ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
  // The second frame can only be the one handed in from inside the first delivery, since this
  // thread encodes just one.
  ASSERT_TRUE(callback.WaitFor(2)) << "the picture handed in from the callback never came out";
  other.join();
  encoder.Release();
  EXPECT_TRUE(callback.othersDoneBeforeLock) << "a rate change waited for the callback";
  EXPECT_EQ(callback.results[0], 0);
  EXPECT_EQ(callback.results[1], 0);
  EXPECT_EQ(callback.results[2], 0);
  EXPECT_EQ(encoder.ControlSettings().iBitRate, 600);
  EXPECT_EQ(encoder.ControlSettings().iKeyInterval, 30);
  EXPECT_EQ(callback.Frames()[1].frameType, oxe_engine::kCodecFrameKey)
      << "the key frame asked for inside the delivery";
}

// Replacing the callback while the worker delivers to it returns only once
// that delivery has returned: the application frees the old callback then.
TEST(H264EncoderWrapper, ReplacingTheCallbackWaitsForADeliveryInFlight) {
  H264Encoder encoder(1);
  CollectingCallback first;
  CollectingCallback second;
  encoder.RegisterEncodeCompleteCallback(&first);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  first.SetGate(false);  // the worker stops inside the first delivery
  std::vector<uint8_t> picture = MakePattern(kW, kH, 0);
  RawImage image = MakeRawImage(picture, kW, kH, 0);
  int32_t type = oxe_engine::kCodecFrameDelta;
  ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
  ASSERT_TRUE(first.WaitEntered(1));
  std::atomic<bool> replaced{false};
  std::thread replacing([&]() {
    encoder.RegisterEncodeCompleteCallback(&second);
    replaced = true;
  });
  // Ends as soon as the replacement is seen waiting, and also if it has already returned. The
  // second condition makes that failure show at once instead of after the full waiting time.
  EXPECT_TRUE(engine_test_waits::WaitUntil(
      [&]() { return encoder.RegistrationsWaitingForTesting() == 1 || replaced.load(); }));
  EXPECT_FALSE(replaced.load()) << "the replacement returned during a delivery to the old callback";
  // Lets the held delivery finish, which is what the replacing thread waits for. Joining it before
  // this line would block until the gate's own time limit.
  first.SetGate(true);
  replacing.join();
  image = MakeRawImage(picture, kW, kH, kTicks);
  ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
  ASSERT_TRUE(second.WaitFor(1));
  encoder.Release();
  // The first callback keeps its single frame, so the second picture went to the new callback
  // alone.
  EXPECT_EQ(first.Count(), 1u);
}

TEST(H264EncoderWrapper, RefusesUseBeforeInitAndBadPictures) {
  H264Encoder encoder(1);
  std::vector<uint8_t> picture = MakePattern(kW, kH, 0);
  RawImage image = MakeRawImage(picture, kW, kH, 0);
  int32_t type = 1;
  // The three calls before InitEncode share one result code, and so does a picture handed in
  // before a callback is registered, further down.
  EXPECT_EQ(encoder.Encode(image, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_EQ(encoder.SetRates(500, 30), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_EQ(encoder.SetKeyFramePeriod(30), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  VideoCodec settings = H264Settings(kW, kH);
  // Everything else in these settings matches those accepted below, so the refusal comes from the
  // frame rate alone.
  settings.maxFramerate = 61;
  EXPECT_EQ(encoder.InitEncode(&settings, 1, 1200), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encoder.InitEncode(nullptr, 1, 1200), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  settings = H264Settings(kW, kH);
  EXPECT_EQ(encoder.InitEncode(&settings, 0, 1200), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  EXPECT_EQ(encoder.Encode(image, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED)
      << "no callback registered";
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  // A copy in which just the pointer is cleared; the length still claims a whole picture, so the
  // pointer itself has to be checked.
  RawImage empty = image;
  empty._buffer = nullptr;
  EXPECT_EQ(encoder.Encode(empty, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  RawImage shortImage = image;
  // This is 76800 bytes, where a whole picture has 115200.
  shortImage._length = kW * kH;  // luma only: the codec would read past it
  EXPECT_EQ(encoder.Encode(shortImage, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
}

namespace gfx = platform::graphics;

// Frame `index` of the pattern with its luma inside the video range and
// its colours weakened, so that every pixel has an RGB value and the
// picture survives the way to RGB and back.
std::vector<uint8_t> VideoRangePattern(uint32_t index) {
  std::vector<uint8_t> picture = MakePattern(kW, kH, index);
  for (uint32_t i = 0; i < kW * kH; ++i) {
    // Limits luma to 32 to 220: the box value 235 becomes 220 and a 10 becomes 32.
    picture[i] = static_cast<uint8_t>(std::min(220, std::max(32, static_cast<int>(picture[i]))));
  }
  // Both chroma planes follow the luma, so one loop covers them. Their distance from the neutral
  // 128 is cut to a quarter: 64 becomes 112 and 192 becomes 144.
  for (size_t i = kW * kH; i < picture.size(); ++i) {
    picture[i] = static_cast<uint8_t>(128 + (static_cast<int>(picture[i]) - 128) / 4);
  }
  return picture;
}

// A system pixel-buffer frame of `format`; a BGRA one holds frame `index`
// of the video-range pattern.
struct PixelBufferPicture {
  explicit PixelBufferPicture(uint32_t index, uint32_t format = gfx::kPixelFormatBGRA) {
    gfx::PixelBuffer* buffer = gfx::PixelBufferCreate(format, kW, kH, nullptr);
    frame.SetPixelBuffer(buffer);
    gfx::PixelBufferRelease(buffer);  // the frame keeps its own reference
    frame.m_width = kW;
    frame.m_height = kH;
    frame.m_timeStamp = index * kTicks;
    // Buffers of other formats keep whatever they were created with, which is enough for the test
    // that expects them to be refused.
    if (buffer == nullptr || format != gfx::kPixelFormatBGRA) return;
    std::vector<uint8_t> i420 = VideoRangePattern(index);
    // EXPECT and not ASSERT, because ASSERT contains a return statement that a constructor does
    // not allow.
    EXPECT_EQ(gfx::PixelBufferLockBaseAddress(buffer), gfx::kPixelBufferOk);
    const uint8_t* y = i420.data();
    const uint8_t* u = y + kW * kH;
    const uint8_t* v = u + (kW / 2) * (kH / 2);
    // The name ARGB in libyuv describes a little-endian word, which lies in memory as B, G, R, A
    // and so fits this buffer format. The row length comes from the buffer, since its rows may be
    // longer than kW * 4 bytes.
    libyuv::I420ToARGB(y, kW, u, kW / 2, v, kW / 2, gfx::PixelBufferGetBaseAddress(buffer),
                       static_cast<int>(gfx::PixelBufferGetBytesPerRow(buffer)), kW, kH);
    gfx::PixelBufferUnlockBaseAddress(buffer);
  }
  oxe_engine::PixelBufferFrame frame;
};

TEST(H264EncoderWrapper, ArgbPixelBufferFramesEncodeToTheirPicture) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), oxe_engine::OXE_VIDEO_CODEC_OK);
  const uint32_t count = 6;
  for (uint32_t i = 0; i < count; ++i) {
    PixelBufferPicture picture(i);
    int32_t type = oxe_engine::kCodecFrameDelta;
    // Takes the frame directly; the conversion from BGRA to the encoder's input is therefore part
    // of what is measured below.
    ASSERT_EQ(encoder.EncodePixelBuffer(picture.frame, nullptr, &type, 0), oxe_engine::OXE_VIDEO_CODEC_OK);
    ASSERT_TRUE(callback.WaitFor(i + 1)) << "frame " << i << " never came out of the encoder";
  }
  encoder.Release();
  std::vector<EncodedCopy> stream = callback.Frames();
  ASSERT_EQ(stream.size(), count);
  EXPECT_EQ(stream[0].frameType, oxe_engine::kCodecFrameKey);
  H264Decoder decoder(1);
  KeepingDecodedCallback decoded;
  // The decoder is set up with the same settings as the encoder, so both agree on size and codec.
  ASSERT_EQ(decoder.InitDecode(&settings, 1), 0);
  decoder.RegisterDecodeCompleteCallback(&decoded);
  for (uint32_t i = 0; i < count; ++i) {
    DecodedPictureSize size;
    ASSERT_EQ(decoder.Decode(ImageOf(stream[i]), &size, false, nullptr, 0, 0), 0) << "frame " << i;
    ASSERT_EQ(decoded.count, static_cast<int>(i + 1));
    EXPECT_EQ(size.width, kW);
    EXPECT_EQ(size.height, kH);
    EXPECT_EQ(decoded.record._timeStamp, i * kTicks);
    // Measured: luma 36.5 dB and more, chroma 43 dB and more.
    std::vector<uint8_t> source = VideoRangePattern(i);
    EXPECT_GT(LumaPsnr(source.data(), decoded.last.data(), kW, kH), 33.0) << "frame " << i;
    // Each chroma plane in its place.
    const size_t u = kW * kH;
    // U starts at 76800 and V at 96000. LumaPsnr works on any packed plane, so it serves for these
    // of 160 x 120 too.
    const size_t v = u + (kW / 2) * (kH / 2);
    // U ramps from left to right and V from top to bottom, so swapped planes would fall well below
    // the bound.
    EXPECT_GT(LumaPsnr(&source[u], &decoded.last[u], kW / 2, kH / 2), 38.0) << "frame " << i;
    EXPECT_GT(LumaPsnr(&source[v], &decoded.last[v], kW / 2, kH / 2), 38.0) << "frame " << i;
  }
}

// Refused pixel-buffer frames answer with result codes and give their pool
// buffer back: afterwards two pictures still fit the pool at once.
TEST(H264EncoderWrapper, PixelBufferFramesRefusedWithResultCodes) {
  H264Encoder encoder(1);
  PixelBufferPicture good(0);
  int32_t type = oxe_engine::kCodecFrameDelta;
  // The same good picture is refused here and accepted at the end, so the refusals come from the
  // encoder's state and not from the frame.
  EXPECT_EQ(encoder.EncodePixelBuffer(good.frame, nullptr, &type, 0),
            oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  EXPECT_EQ(encoder.EncodePixelBuffer(good.frame, nullptr, &type, 0),
            oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED)
      << "no callback registered";
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  PixelBufferPicture none(0);
  none.frame.SetPixelBuffer(nullptr);
  PixelBufferPicture nv12(0, gfx::kPixelFormatNV12Video);
  PixelBufferPicture locked(0);
  // Set after the constructor has filled the picture, since the constructor locks the buffer
  // itself and expects that to succeed.
  gfx::PixelBufferSetLockFailure(locked.frame.m_pixelBuffer, gfx::kPixelBufferLockFailed);
  PixelBufferPicture tooWide(0);
  // The frame claims 640 pixels across while its buffer has 320, so a conversion that trusted the
  // frame would leave the rows.
  tooWide.frame.m_width = kW * 2;  // more than its buffer holds
  PixelBufferPicture tooHigh(0);
  tooHigh.frame.m_height = kH + 2;
  struct Case {
    const char* name;
    PixelBufferPicture* picture;
    // A missing buffer counts as a bad argument; a buffer that is there but cannot be used answers
    // with the general error.
    int32_t result;
  };
  const Case cases[] = {
      {"no pixel buffer", &none, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"not a BGRA buffer", &nv12, oxe_engine::OXE_VIDEO_CODEC_ERROR},
      {"buffer that cannot be locked", &locked, oxe_engine::OXE_VIDEO_CODEC_ERROR},
      {"frame wider than its buffer", &tooWide, oxe_engine::OXE_VIDEO_CODEC_ERROR},
      {"frame higher than its buffer", &tooHigh, oxe_engine::OXE_VIDEO_CODEC_ERROR},
  };
  for (const Case& c : cases) {
    // Five refusals against a pool of two: if a refused frame kept its buffer, the two good
    // pictures below would not both find one.
    EXPECT_EQ(encoder.EncodePixelBuffer(c.picture->frame, nullptr, &type, 0), c.result) << c.name;
  }
  EXPECT_EQ(callback.Count(), 0u);
  // The worker is held inside the first delivery while the second picture
  // takes the other pool buffer.
  callback.SetGate(false);
  ASSERT_EQ(encoder.EncodePixelBuffer(good.frame, nullptr, &type, 0), 0);
  ASSERT_TRUE(callback.WaitEntered(1));
  PixelBufferPicture next(1);
  ASSERT_EQ(encoder.EncodePixelBuffer(next.frame, nullptr, &type, 0), 0);
  // A full pool also answers 0, so the result above does not prove that the picture was taken. One
  // waiting picture does.
  EXPECT_EQ(encoder.PendingPictures(), 1) << "a refused frame kept a pool buffer";
  callback.SetGate(true);
  EXPECT_TRUE(callback.WaitFor(2));
  encoder.Release();
}

TEST(H264EncoderWrapper, SetRatesChecksRangesAndUpdatesControl) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  // H264Settings sets the maximum to twice the start rate, so 800 gives the limit of 1600 that the
  // table expects.
  VideoCodec settings = H264Settings(kW, kH, 800);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  struct Case {
    const char* name;
    uint32_t kbps;
    uint32_t fps;
    int32_t result;
    int32_t bitRate;
    float frameRate;
  } cases[] = {
      {"keep frame rate", 500, oxe_engine::kKeepFrameRate, 0, 500, 30.0f},
      {"new frame rate", 600, 15, 0, 600, 15.0f},
      {"above maximum rate is limited", 5000, 15, 0, 1600, 15.0f},
      {"bit rate too high", 40000, 30, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER, 1600, 15.0f},
      {"bit rate too low", 5, 30, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER, 1600, 15.0f},
      {"frame rate too high", 500, 61, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER, 1600, 15.0f},
      {"frame rate zero", 500, 0, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER, 1600, 15.0f},
  };
  // The rows run in order on one encoder and build on each other. The refused ones must leave the
  // 1600 and 15.0 of the third row in place, so a new row in between changes what the later ones
  // expect.
  for (const Case& c : cases) {
    EXPECT_EQ(encoder.SetRates(c.kbps, c.fps), c.result) << c.name;
    QZ264E_CtrlParam control = encoder.ControlSettings();
    EXPECT_EQ(control.iBitRate, c.bitRate) << c.name;
    EXPECT_EQ(control.fFrameRate, c.frameRate) << c.name;
  }
}

TEST(H264EncoderWrapper, LowerRateReachesEncoderAsSmallerFrames) {
  // The same pictures at two rates: the rate the setter gives must reach the
  // codec's rate control, or both streams come out the same size.
  auto bytesAt = [](uint32_t kbps) {
    H264Encoder encoder(1);
    CollectingCallback callback;
    // Only the total number of bytes is needed here, and the callback counts that without keeping
    // the frames.
    callback.KeepCopies(false);
    encoder.RegisterEncodeCompleteCallback(&callback);
    // Both runs start from the same settings and differ in the SetRates call alone, so a
    // difference in size can only come from there.
    VideoCodec settings = H264Settings(kW, kH, 3000);
    EXPECT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
    EXPECT_EQ(encoder.SetRates(kbps, 30), 0);
    for (uint32_t i = 0; i < 20; ++i) {
      // Steps of five make consecutive pictures differ more: the box moves 20 pixels and the luma
      // rises by 15 per frame, which gives the rate control something to spend bits on.
      std::vector<uint8_t> picture = MakePattern(kW, kH, i * 5);
      RawImage image = MakeRawImage(picture, kW, kH, i * kTicks);
      int32_t type = 1;
      EXPECT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
      EXPECT_TRUE(callback.WaitFor(i + 1));
    }
    encoder.Release();
    return callback.Bytes();
  };
  const uint64_t high = bytesAt(3000);
  const uint64_t low = bytesAt(100);
  // Twenty frames at 30 fps come to about 250000 bytes at 3000 kbit/s and 8300 at 100 kbit/s. A
  // factor of two is therefore a loose bound that tolerates an encoder missing its target.
  EXPECT_LT(low * 2, high) << "100 kbit/s gave " << low << " bytes, 3000 kbit/s " << high;
}

TEST(H264EncoderWrapper, KeyFramePeriodAndQualityRangesAndRestore) {
  H264Encoder encoder(1);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  // Differs from the 0 that H264Settings gives and from the 30 set below, so the restore can be
  // recognised.
  settings.codecSpecific.H264.iKeyInterval = 90;
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  EXPECT_EQ(encoder.SetKeyFramePeriod(301), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encoder.SetKeyFramePeriod(30), 0);
  EXPECT_EQ(encoder.ControlSettings().iKeyInterval, 30);
  EXPECT_EQ(encoder.SetKeyFramePeriod(oxe_engine::kRestoreConfigured), 0);
  EXPECT_EQ(encoder.ControlSettings().iKeyInterval, 90) << "restore must bring back the configured period";
  // Two kinds of refusal are told apart: 5 is answered as a bad argument, while 3 gets the general
  // error because the codec turns it down.
  EXPECT_EQ(encoder.SetCodecQuality(5), oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER);
  EXPECT_EQ(encoder.SetCodecQuality(2), 0);
  EXPECT_EQ(encoder.ControlSettings().iQuality, 2);
  EXPECT_EQ(encoder.SetCodecQuality(3), oxe_engine::OXE_VIDEO_CODEC_ERROR)
      << "a quality the codec refuses must be refused";
  // The rollback goes to the last accepted value, 2, and not to the configured 1; that one returns
  // through kRestoreConfigured below.
  EXPECT_EQ(encoder.ControlSettings().iQuality, 2) << "a refused quality must be rolled back";
  EXPECT_EQ(encoder.SetCodecQuality(oxe_engine::kRestoreConfigured), 0);
  EXPECT_EQ(encoder.ControlSettings().iQuality, 1);
}

TEST(H264EncoderWrapper, LtrMarksBaseLayerFramesUntilAcknowledged) {
  // Time moves only through AdvanceMs, so the distance between marks does not depend on how fast
  // the test runs.
  platform::os::ManualClock clock(1000000000);
  H264Encoder encoder(1, &clock);
  CollectingCallback callback;
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  settings.codecSpecific.H264.enableLtr = 1;
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  uint16_t interval = 0;
  encoder.SetLtrfInfo(0, 100, 0, &interval);  // no feedback yet, LTR use off
  for (uint32_t i = 0; i < 12; ++i) {
    std::vector<uint8_t> picture = MakePattern(kW, kH, i);
    // Time stamps start at 3000, so no frame carries the 0 that was passed above when there was no
    // feedback.
    RawImage image = MakeRawImage(picture, kW, kH, (i + 1) * kTicks);
    int32_t type = 1;
    ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
    ASSERT_TRUE(callback.WaitFor(i + 1));
    // Each frame is 100 ms after the one before, so twelve frames span 1100 ms and leave room for
    // repeated marks.
    clock.AdvanceMs(100);
  }
  std::vector<EncodedCopy> frames = callback.Frames();
  std::vector<size_t> marked;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].ltrMarked != 0) marked.push_back(i);
  }
  ASSERT_GE(marked.size(), 3u) << "unacknowledged marks must be repeated";
  EXPECT_EQ(marked[0], 0u) << "the IDR frame is the first mark";
  for (size_t k = 1; k < marked.size(); ++k) {
    // Index distance times 100 ms: marks on frames 0 and 2 are 200 ms apart and pass, marks on
    // neighbouring frames would be 100 ms apart and fail.
    EXPECT_GE((marked[k] - marked[k - 1]) * 100, 200u) << "marks closer than 200 ms";
  }
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].ltrUsed, 0u) << "frame " << i << " used a reference nobody acknowledged";
  }
  // Acknowledge the last mark: the following frames predict from it.
  encoder.SetLtrfInfo(frames[marked.back()].timeStamp, 100, 1, &interval);
  const size_t before = frames.size();
  for (uint32_t i = 0; i < 3; ++i) {
    std::vector<uint8_t> picture = MakePattern(kW, kH, 20 + i);
    // Continues at 20 * kTicks = 60000, behind the 36000 of the last frame above, so time stamps
    // keep rising.
    RawImage image = MakeRawImage(picture, kW, kH, (20 + i) * kTicks);
    int32_t type = 1;
    ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
    ASSERT_TRUE(callback.WaitFor(before + i + 1));
    clock.AdvanceMs(20);
  }
  frames = callback.Frames();
  for (size_t i = before; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].ltrUsed, 1u) << "frame " << i << " ignored the acknowledged reference";
    // The encoder must use the acknowledged reference with delta frames; a key frame would need no
    // reference at all.
    EXPECT_NE(frames[i].frameType, oxe_engine::kCodecFrameKey);
  }
}

TEST(H264EncoderWrapper, WorkerPassAllocatesNothingAfterWarmUp) {
  // Armed in one delivery and read in the next, the scope covers a whole
  // worker pass: semaphore, control, encode, gathering, callbacks.
  class CountingCallback : public CollectingCallback {
   public:
    int32_t Encoded(const EncodedImage& image, const oxe_engine::CodecSpecificInfo* info,
                    const oxe_engine::RTPFragmentationHeader* f) override {
      // The count is read first, before anything in this delivery can add to it.
      if (scope_.has_value()) {
        counts_[seen_] = scope_->Count();
        scope_.reset();
      }
      // Scopes are opened in deliveries 5 to 8 and read in 6 to 9, which are the indices checked
      // at the end. Deliveries 0 to 4 pass unmeasured as warm-up.
      if (seen_ >= 5 && seen_ < 9) scope_.emplace();
      ++seen_;
      // Runs with the new scope already open, so the base class is measured too. That is why the
      // test turns its copies off: storing a frame would allocate.
      return CollectingCallback::Encoded(image, info, f);
    }
    std::optional<rtc_testing::AllocScope> scope_;
    size_t counts_[16] = {};
    int seen_ = 0;
  };
  H264Encoder encoder(1);
  CountingCallback callback;
  callback.KeepCopies(false);
  encoder.RegisterEncodeCompleteCallback(&callback);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(encoder.InitEncode(&settings, 1, 1200), 0);
  std::vector<std::vector<uint8_t>> pictures;
  // Made before the loop, so that producing the pictures does not fall into a measured pass.
  for (uint32_t i = 0; i < 10; ++i) pictures.push_back(MakePattern(kW, kH, i));
  size_t callerAllocations = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    RawImage image = MakeRawImage(pictures[i], kW, kH, i * kTicks);
    int32_t type = 1;
    {
      rtc_testing::AllocScope scope;
      ASSERT_EQ(encoder.Encode(image, nullptr, &type, 0), 0);
      // Leaves out the first five calls, which may still set up buffers.
      if (i >= 5) callerAllocations += scope.Count();
    }
    ASSERT_TRUE(callback.WaitFor(i + 1));
  }
  encoder.Release();
  EXPECT_EQ(callerAllocations, 0u) << "Encode allocated on the caller's thread";
  // The counts are written before the base class takes its mutex, and WaitFor takes the same
  // mutex, so they are complete and visible here after the tenth wait.
  for (int k = 6; k < 10; ++k) {
    EXPECT_EQ(callback.counts_[k], 0u) << "worker pass before delivery " << k << " allocated";
  }
}

TEST_F(DecoderTest, MalformedInputAnsweredWithResultCodes) {
  std::vector<uint8_t> garbage(200, 0xA5);
  // A 4-byte start code and the header 0x65, whose type is 5, make the rest look like an IDR
  // slice, though no parameter set has come before it.
  garbage[0] = 0; garbage[1] = 0; garbage[2] = 0; garbage[3] = 1; garbage[4] = 0x65;
  std::vector<uint8_t> truncated(stream_[0].bytes.begin(), stream_[0].bytes.begin() + 10);
  std::vector<uint8_t> noStartCode(64, 0x11);
  struct Case {
    const char* name;
    uint8_t* data;
    uint32_t length;
    // Kept apart from `length`, so that one row can claim 300 bytes in a buffer of 200.
    uint32_t size;
    int32_t expected;  // 1: any error code
  } cases[] = {
      {"null buffer", nullptr, 10, 10, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"empty image", garbage.data(), 0, 200, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"length beyond buffer", garbage.data(), 300, 200, oxe_engine::OXE_VIDEO_CODEC_ERR_PARAMETER},
      {"garbage slice", garbage.data(), 200, 200, 1},
      {"truncated parameter set", truncated.data(), 10, 10, 1},
      {"no start code", noStartCode.data(), 64, 64, 1},
  };
  for (const Case& c : cases) {
    EncodedImage image(c.data, c.length, c.size);
    // Marked as a complete key frame, so a refusal cannot be put down to a missing part or a
    // missing reference.
    image._completeFrame = true;
    image._frameType = oxe_engine::kCodecFrameKey;
    const int32_t result = Decode(image);
    if (c.expected == 1) {
      EXPECT_LT(result, 0) << c.name << " accepted";
    } else {
      EXPECT_EQ(result, c.expected) << c.name;
    }
  }
  // Checked once for all rows: no refused image may reach the callback, not even with a partly
  // decoded picture.
  EXPECT_EQ(decoded_.count, 0) << "malformed input delivered a picture";
  // The decoder still takes a good stream afterwards.
  EXPECT_EQ(Decode(ImageOf(stream_[0])), 0);
  EXPECT_EQ(decoded_.count, 1);
}

// An image carrying two pictures: the callback leaves inside the delivery
// of the first and gets no second one; the rest of the image is still
// decoded, so the stream goes on once a callback is back.
TEST_F(DecoderTest, CallbackLeavingInsideTheDeliveryGetsNoFurtherPicture) {
  class Leaving : public oxe_engine::DecodedImageCallback {
   public:
    int32_t Decoded(oxe_engine::DecodedImage&, int32_t) override {
      ++pictures;
      // Unregisters from inside the delivery, on the thread that is in Decode, so this call must
      // not wait for the delivery to end.
      decoder->RegisterDecodeCompleteCallback(nullptr);
      return 0;
    }
    H264Decoder* decoder = nullptr;
    int pictures = 0;
  } leaving;
  leaving.decoder = &decoder_;
  // The key frame goes to the ordinary callback first, because the two pictures joined below are
  // delta frames that build on it.
  ASSERT_EQ(Decode(ImageOf(stream_[0])), 0);
  std::vector<uint8_t> two(stream_[1].bytes);
  // Two access units can simply be put one behind the other, since each begins with its own start
  // code.
  two.insert(two.end(), stream_[2].bytes.begin(), stream_[2].bytes.end());
  EncodedImage both(two.data(), static_cast<uint32_t>(two.size()), static_cast<uint32_t>(two.size()));
  both._frameType = stream_[1].frameType;
  both._timeStamp = stream_[1].timeStamp;
  both._completeFrame = true;
  decoder_.RegisterDecodeCompleteCallback(&leaving);
  // Success is expected although the second picture finds no callback: one that leaves during the
  // call is no error, unlike one missing from the start.
  EXPECT_EQ(Decode(both), 0);
  EXPECT_EQ(leaving.pictures, 1) << "a callback that left got another picture";
  decoder_.RegisterDecodeCompleteCallback(&decoded_);
  const int before = decoded_.count;
  ASSERT_EQ(Decode(ImageOf(stream_[3])), 0);
  ASSERT_EQ(decoded_.count, before + 1);
  std::vector<uint8_t> source = MakePattern(kW, kH, 3);
  // Frame 3 is predicted from frame 2, the picture nobody received. A good match with the source
  // shows that it was decoded all the same.
  EXPECT_GT(LumaPsnr(source.data(), decoded_.last.data(), kW, kH), 30.0)
      << "the stream broke after the callback left";
}

TEST_F(DecoderTest, RefusesUseBeforeInitOrWithoutCallback) {
  // A separate decoder is needed, because SetUp has already initialised the fixture's and given it
  // a callback.
  H264Decoder fresh(1);
  EncodedImage image = ImageOf(stream_[0]);
  DecodedPictureSize size;
  EXPECT_EQ(fresh.Decode(image, &size, false, nullptr, 0, 0), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  EXPECT_EQ(fresh.Reset(), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
  VideoCodec settings = H264Settings(kW, kH);
  ASSERT_EQ(fresh.InitDecode(&settings, 1), 0);
  // Initialised by now but still without a callback, which answers with the same code as before.
  EXPECT_EQ(fresh.Decode(image, &size, false, nullptr, 0, 0), oxe_engine::OXE_VIDEO_CODEC_UNINITIALIZED);
}

TEST_F(DecoderTest, IncompleteImageMarksFollowingDeltasUntilKeyFrame) {
  ASSERT_EQ(Decode(ImageOf(stream_[0])), 0);
  ASSERT_EQ(decoded_.record.decodeState, oxe_engine::kDecodeStateNormal);
  // Frames 2 and 3 are complete themselves, yet they keep the incomplete state, because they are
  // predicted from a damaged one. The bytes of frame 1 are whole too; just its flag says
  // otherwise.
  struct Step {
    size_t frame;
    bool complete;
    uint32_t state;
  } steps[] = {{1, false, oxe_engine::kDecodeStateIncomplete},
               {2, true, oxe_engine::kDecodeStateIncomplete},
               {3, true, oxe_engine::kDecodeStateIncomplete}};
  for (const Step& s : steps) {
    ASSERT_EQ(Decode(ImageOf(stream_[s.frame], s.complete)), 0);
    EXPECT_EQ(decoded_.record.decodeState, s.state) << "frame " << s.frame;
  }
  // Back to the key frame: the state clears.
  ASSERT_EQ(Decode(ImageOf(stream_[0])), 0);
  EXPECT_EQ(decoded_.record.decodeState, oxe_engine::kDecodeStateNormal);
}

TEST_F(DecoderTest, RotationSwapsReportedSizeAndDropDeliversNothing) {
  EncodedImage image = ImageOf(stream_[0]);
  image._rotation = 90;
  DecodedPictureSize size;
  ASSERT_EQ(Decode(image, &size), 0);
  // A quarter turn exchanges the sides: the 320 x 240 picture is reported as 240 x 320.
  EXPECT_EQ(size.width, kH);
  EXPECT_EQ(size.height, kW);
  EncodedImage next = ImageOf(stream_[1]);
  next._rotation = oxe_engine::kRotationUnchanged;
  // With drop set to 1 the picture is decoded and its size reported, but the callback is not
  // called. Later frames can then still be predicted from it.
  ASSERT_EQ(Decode(next, &size, 1), 0);
  EXPECT_EQ(size.width, kH) << "rotation -1 must keep the last one";
  EXPECT_EQ(decoded_.count, 1) << "a picture decoded for dropping was delivered";
  // The size is the I420 picture plus 8 bytes: 1280 * 720 * 3 / 2 is 1382400. For 1 x 1 the
  // expected 96 | 8 equals 96 + 8 = 104, because the two numbers share no bits.
  EXPECT_EQ(oxe_engine::H264DecodedBufferSize(1280, 720), 1382408u);
  EXPECT_EQ(oxe_engine::H264DecodedBufferSize(1, 1), 96u | 8u);
}

TEST_F(DecoderTest, DecodePathAllocatesNothingAfterWarmUp) {
  class Quiet : public oxe_engine::DecodedImageCallback {
   public:
    int32_t Decoded(oxe_engine::DecodedImage&, int32_t) override { return ++count, 0; }
    int count = 0;
  } quiet;
  // Takes the place of the fixture's callback, which copies each picture into a vector and would
  // add allocations of its own.
  decoder_.RegisterDecodeCompleteCallback(&quiet);
  // The warm-up takes in the key frame and two delta frames, so both kinds have been decoded
  // before the measurement.
  for (size_t i = 0; i < 3; ++i) ASSERT_EQ(Decode(ImageOf(stream_[i])), 0);
  std::vector<EncodedImage> images;
  // Built before the scope opens, since the growing vector allocates.
  for (size_t i = 3; i < stream_.size(); ++i) images.push_back(ImageOf(stream_[i]));
  rtc_testing::AllocScope scope;
  for (const EncodedImage& image : images) {
    DecodedPictureSize size;
    ASSERT_EQ(decoder_.Decode(image, &size, false, nullptr, 0, 0), 0);
  }
  EXPECT_EQ(scope.Count(), 0u) << "decoding allocated after warm-up";
  // Three warm-up frames and three measured ones; this shows that the measured calls really
  // delivered pictures.
  EXPECT_EQ(quiet.count, 6);
}

}  // namespace
}  // namespace h264_wrapper_test
